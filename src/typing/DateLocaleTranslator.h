#pragma once
// Month abbreviations and AM/PM markers of the user's locale (LC_TIME), and their translation into
// the English names that date format models and the database understand.
#include <string>
#include <vector>

#include "text/Object.h"

class TDateLocaleTranslator : public TObject {
public:
  //! Takes the names from the user's locale (the environment's LC_ALL / LC_TIME / LANG).
  TDateLocaleTranslator();
  //! Takes the names from a named locale ("de_DE.UTF-8"); the "C" names when it is not installed.
  explicit TDateLocaleTranslator(const std::string& LocaleName);

  std::string ClassName() const override { return "TDateLocaleTranslator"; }

  const std::vector<std::string>& LocalAmPm() const { return FLocalAmPm; }
  const std::vector<std::string>& LocalMonths() const { return FLocalMonths; }
  const std::vector<std::string>& EnglishMonths() const { return FEnglishMonths; }

  //! Text holds the local AM or PM marker (case respected; an empty marker never matches).
  bool ContainsLocalAmPm(const std::string& Text) const;
  std::string TranslateAmPm(const std::string& Text) const;
  bool ContainsLocalMonth(const std::string& Text) const;
  //! For each month in order, the first occurrence of its local name becomes its English name.
  std::string TranslateMonths(const std::string& Text) const;
  //! TranslateMonths, then each English name (lower case) becomes its month number.
  std::string MonthsToNumbers(const std::string& Text) const;

private:
  void LoadFrom(const char* LocaleName);

  std::vector<std::string> FLocalAmPm;
  std::vector<std::string> FLocalMonths;
  std::vector<std::string> FEnglishMonths;
};
