#pragma once
// The program's single point of knowledge about date formats. Around the detector it keeps the
// tables that map format names to expressions, capture groups to date parts and detector formats
// to the names shown to the user; it detects the format of a value or of a sampled column,
// normalises a date value for loading and takes a value apart into a date and time.
// Database-specific subclasses translate format names into the database's notation and build
// conversion expressions through the virtual operations.
#include <memory>
#include <string>

#include "db/FieldType.h"
#include "text/Object.h"
#include "text/StringList.h"
#include "typing/DateFormatDetector.h"
#include "typing/DateLocaleTranslator.h"
#include "typing/DateTimeValue.h"
#include "typing/SampleRows.h"

//! Format setting under which every value is detected on its own.
inline constexpr const char* DETECT_PER_RECORD = "detect per record";
//! Format entry of a field map that asks for detection from the sample.
inline constexpr const char* AUTO_DETECT = "auto detect";

class TDateFormatParser : public TObject {
public:
  TDateFormatParser();
  ~TDateFormatParser() override;
  TDateFormatParser(const TDateFormatParser&) = delete;
  TDateFormatParser& operator=(const TDateFormatParser&) = delete;

  std::string ClassName() const override { return "TDateFormatParser"; }

  // Virtual operations, in slot order. The tables that depend on them (TranslatedFormats,
  // OwnFormats, FormatChoices) are built on first use, after the subclass is complete.
  //! Adds the formats the subclass handles itself to OwnFormats().
  virtual void AddOwnFormats();
  //! Called by ConvertValue for a value whose CurrentFormat is one of OwnFormats().
  virtual void AdjustOwnFormatValue();
  //! Called last by ConvertValue; acts on CurrentValue().
  virtual void AfterConvertValue();
  //! A detector format name in the database's notation; the base leaves it unchanged.
  virtual std::string TranslateFormat(const std::string& Format) const;
  //! The translated format of Value, or DefaultFormat() when it cannot be detected.
  virtual std::string DetectTranslatedFormat(const std::string& Value);
  //! A format model or a full conversion expression for a column; the base answers Format.
  virtual std::string GetSqlConvertExpression(const std::string& Format, TFieldType FieldType) const;
  //! Empty when Format can be used for a column, otherwise what is wrong with it. Checked before a
  //! load writes anything, so that a format the server cannot read stops the load while the table is
  //! still as it was. The base accepts every format.
  virtual std::string CheckFormat(const std::string& Format) const;

  //! TranslateFormat("yyyy-mm-dd hh24:mi:ss").
  std::string DefaultFormat() const;
  void ClearLearnedFormats();
  //! ClearLearnedFormats, then the detector's answer for Value (untranslated).
  std::string DetectFormat(const std::string& Value);
  //! The translated format of a date column: the last usable sample value decides.
  std::string DetectColumnFormat(const TSampleRows& Rows, int Column);
  //! The untranslated format of the last non-empty sample value, "Cannot Detect" when none fits.
  std::string DetectColumnFormatRaw(const TSampleRows& Rows, int Column);
  //! Any format naming "ISODATE" becomes the ISO model; then TranslateFormat.
  std::string TranslateIsoFormat(const std::string& Format) const;
  //! The value normalised for loading under a format setting (a translated format name,
  //! a detector format name, or "detect per record").
  std::string ConvertValue(const std::string& Value, const std::string& FormatSpec);
  //! True when ConvertValue gives every value back unchanged under FormatSpec, except "sysdate" (and
  //! whatever AfterConvertValue does to a value of a format with an AM/PM marker, a month name or
  //! ISODate): a fixed format that is neither an own format nor a spreadsheet serial. Decided from
  //! the format alone, once per column.
  bool ConvertsAsIs(const std::string& FormatSpec);
  //! Value taken apart with the expression of a detector format (or of the detector format a
  //! translated one stands for); 1900-01-01 when it does not match. Raises EConvertError for an impossible date or time.
  TDateTimeValue ParseDateTime(const std::string& Value, const std::string& Format);

  // Value operations for AfterConvertValue, acting on CurrentValue() and CurrentFormat().
  bool IsIsoDateFormat() const;
  void StripIsoDate();
  bool HasLocalAmPm();
  void TranslateAmPm();
  bool HasLocalMonthName();
  void TranslateMonthNames();

  //! Capture-group expression = token name ("(\d{4})=YEAR_4_REG", ...).
  const TStringList& TokenNames() const { return FTokenNames; }
  //! Detector format name = its expression, in the detector's order.
  const TStringList& FormatPatterns() const { return FFormatPatterns; }
  //! Translated format = detector format, in the detector's order.
  const TStringList& TranslatedFormats();
  const TStringList& OwnFormats();
  //! "Auto Detect" followed by the translated formats: the choices offered to the user.
  const TStringList& FormatChoices();
  const TStringList& PatternGroups() const { return FPatternGroups; }
  const TStringList& MonthNameFormats() const { return FMonthNameFormats; }
  const TStringList& AmPmFormats() const { return FAmPmFormats; }

  const std::string& FormatSpec() const { return FFormatSpec; }
  const std::string& CurrentFormat() const { return FCurrentFormat; }
  const std::string& CurrentValue() const { return FCurrentValue; }

  TDateFormatDetector& Detector() { return *FDetector; }
  TDateLocaleTranslator& Translator() { return *FTranslator; }

protected:
  //! For AddOwnFormats of a subclass.
  TStringList& OwnFormatsList() { return FOwnFormats; }
  void SetCurrentValue(std::string Value) { FCurrentValue = std::move(Value); }
  void SetCurrentFormat(std::string Format) { FCurrentFormat = std::move(Format); }
  //! Replaces CurrentValue, a spreadsheet serial number, by its date, time or both.
  void ConvertExcelValue();

private:
  void EnsureTables();

  TStringList FTokenNames;
  TStringList FFormatPatterns;
  TStringList FTranslatedFormats;
  TStringList FOwnFormats;
  TStringList FPatternGroups;
  TStringList FMonthNameFormats;
  TStringList FAmPmFormats;
  std::string FFormatSpec;
  std::string FCurrentFormat;
  std::string FCurrentValue;
  std::unique_ptr<TDateFormatDetector> FDetector;
  std::unique_ptr<TDateLocaleTranslator> FTranslator;
  TStringList FFormatChoices;
  bool FTablesBuilt = false;
  char FDecimalSeparator;  // the locale's, read once for spreadsheet serials
};
