#pragma once
// The Oracle form of the date format parser: translates format models into Oracle's notation,
// builds the conversion expression of a DATE, TIMESTAMP or TIMESTAMP WITH TIME ZONE column, trims
// fractions to what is sent, and turns the value "sysdate" into the current time.
#include "typing/DateFormatParser.h"

class TOracleDateFormatParser : public TDateFormatParser {
public:
  //! The registered, unit-qualified class name.
  static constexpr const char* QUALIFIED_NAME = "UOracleDateFormatParser.TOracleDateFormatParser";
  //! Placeholder of the parameter reference in a complete conversion expression.
  static constexpr const char* PARAM_NAME = "ParamName";

  std::string ClassName() const override { return "TOracleDateFormatParser"; }

  //! Seven-digit fractions, with and without a zone, are handled here.
  void AddOwnFormats() override;
  //! Seven fraction digits become six.
  void AdjustOwnFormatValue() override;
  //! Localised AM/PM markers and month names to English, ISODate("...") unwrapped, "sysdate" to now.
  void AfterConvertValue() override;
  //! "yyyy-mm-ddThh24:mi:ss.fffTZR" becomes YYYY-MM-DD"T"HH24:MI:SS.FF3TZH:TZM.
  std::string TranslateFormat(const std::string& Format) const override;
  //! A format model for the dialect's conversion function, or a complete expression containing
  //! PARAM_NAME where the parameter reference goes (fractions or zones parsed, then dropped as the
  //! column type requires).
  std::string GetSqlConvertExpression(const std::string& Format, TFieldType FieldType) const override;
  //! The translated model must consist of Oracle's datetime model elements, punctuation and quoted
  //! text; spreadsheet serials and the detection settings are always usable.
  std::string CheckFormat(const std::string& Format) const override;
};
