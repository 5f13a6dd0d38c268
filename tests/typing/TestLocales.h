#pragma once
// Locales the typing tests need (a comma locale, a point locale, one with local AM/PM markers).
// They are compiled once per machine into a folder under the temporary folder and found through
// LOCPATH, so the tests do not depend on what the system has generated.
#include <string>

namespace TestLocales {

//! Makes Name ("de_DE.UTF-8") available; false when the locale compiler is missing.
bool Ensure(const std::string& Name);

//! Sets LC_ALL in the environment for its lifetime (what "the user's locale" reads), restoring
//! the previous value afterwards.
class TScopedUserLocale {
public:
  explicit TScopedUserLocale(const std::string& Name);
  ~TScopedUserLocale();
  TScopedUserLocale(const TScopedUserLocale&) = delete;
  TScopedUserLocale& operator=(const TScopedUserLocale&) = delete;

private:
  bool FHadValue = false;
  std::string FOldValue;
};

}  // namespace TestLocales

//! Skips the current test when Name cannot be made available.
#define REQUIRE_LOCALE(Name)                                                  \
  do {                                                                        \
    if (!TestLocales::Ensure(Name)) GTEST_SKIP() << "locale " << (Name) << " unavailable"; \
  } while (0)
