#pragma once
// Sole owner of a locale_t made by newlocale: the destructor frees it on every path out of the
// scope, exceptions included. Copying is deleted so one locale is never freed twice.
#include <locale.h>

class TLocaleHandle {
public:
  explicit TLocaleHandle(locale_t Loc = static_cast<locale_t>(0)) : FLoc(Loc) {}
  ~TLocaleHandle() { Reset(); }

  TLocaleHandle(const TLocaleHandle&) = delete;
  TLocaleHandle& operator=(const TLocaleHandle&) = delete;

  locale_t Get() const { return FLoc; }
  explicit operator bool() const { return FLoc != static_cast<locale_t>(0); }

  //! Frees the locale held so far and takes Loc (which may be null).
  void Reset(locale_t Loc = static_cast<locale_t>(0)) {
    if (FLoc) freelocale(FLoc);
    FLoc = Loc;
  }

private:
  locale_t FLoc;
};
