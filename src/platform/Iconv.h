#pragma once
// An owner of one iconv conversion descriptor (glibc iconv): opened for a pair of character sets,
// closed once when the owner ends.
#include <iconv.h>

#include <cstddef>
#include <string>

class TIconv {
public:
  //! Opens a conversion From → To (iconv names, "//TRANSLIT" allowed on To); check Valid().
  TIconv(const std::string& To, const std::string& From);
  ~TIconv();
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  //! False when iconv does not know one of the character sets.
  bool Valid() const { return FHandle != INVALID; }
  //! One iconv call on the descriptor: the return value and errno as iconv sets them.
  size_t Convert(char** In, size_t* InLeft, char** Out, size_t* OutLeft) { return ::iconv(FHandle, In, InLeft, Out, OutLeft); }
  //! Returns the conversion to its initial shift state.
  void Reset() { ::iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
  static inline const iconv_t INVALID = reinterpret_cast<iconv_t>(-1);
  iconv_t FHandle;
};
