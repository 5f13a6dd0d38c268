#pragma once
// Facts of the user's locale, read from the environment (LC_ALL, LC_NUMERIC / LC_TIME, LANG) without
// changing the process locale, so number formatting elsewhere in the program stays "C". Tests pick a
// locale with SetLocaleOverride instead of changing the environment.
#include <array>
#include <string>

class TLocaleInfo {
public:
  //! Uses Name (for example "de_DE.UTF-8") instead of the environment's locale; "" goes back to the
  //! environment. A locale that is not installed falls back to "C".
  static void SetLocaleOverride(const std::string& Name);

  //! The decimal separator of LC_NUMERIC ("." in the C locale).
  static std::string DecimalSeparator();
  //! The thousands separator of LC_NUMERIC (may be empty).
  static std::string ThousandSeparator();
  //! The character set of LC_CTYPE ("UTF-8", "ISO-8859-1", ...): the system's ANSI code page.
  static std::string CodeSet();
  //! True when CodeSet() is UTF-8 (then text needs no conversion for log files and ANSI reads).
  static bool CodeSetIsUtf8();
  //! Month names of LC_TIME, January first.
  static std::array<std::string, 12> LongMonthNames();
  static std::array<std::string, 12> ShortMonthNames();
  static std::array<std::string, 7> LongDayNames();   //!< Sunday first
  static std::array<std::string, 7> ShortDayNames();  //!< Sunday first
  static std::string TimeAMString();
  static std::string TimePMString();
  //! The locale's language in English words, e.g. "English (United States)"; the locale name when
  //! the language is not known.
  static std::string LanguageName();
  //! The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64".
  static std::string OSDescription();
};

//! Value in fixed notation with Precision decimals, padded with blanks in front to Width characters
//! (printf's "%<Width>.<Precision>f"), with the user's decimal separator in place of ".".
std::string FormatFloatLocale(double Value, int Width, int Precision);
