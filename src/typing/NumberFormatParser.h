#pragma once
// Classifies free-text numbers and booleans (decimal comma or point, thousands separators, a
// trailing minus, yes/no words, upper-case hexadecimal, dollar amounts, NumberInt(...) and
// NumberLong(...) wrappers) and normalises them into plain number texts for a statement literal
// or a bound parameter.
#include <string>
#include <string_view>

#include "text/Object.h"

//! Enumerator names appear in the log, spelled as they are here.
enum class TNumberFormat {
  nfUndefined,   //!< not classified yet; never produced by classification
  nfNethedland,  //!< the comma is the decimal separator, or the sign stands behind the number
  nfBoolean,     //!< a yes/no word
  nfHex,         //!< upper-case hexadecimal digits
  nfDollar,      //!< a dollar amount
  nfNumberInt,   //!< NumberInt(...)
  nfNumberLong,  //!< NumberLong(...)
  nfNormal       //!< a plain number, possibly with "," as thousands separator
};

//! The enumerator name ("nfNethedland").
std::string NumberFormatName(TNumberFormat Format);

//! Purpose of a value bound to a parameter (locale-aware); any other purpose gives a literal.
inline constexpr const char* PURPOSE_DB = "DB";
inline constexpr const char* PURPOSE_SQL = "SQL";

class TNumberFormatParser : public TObject {
public:
  //! Reads the decimal separator of the user's locale (LC_NUMERIC of the environment).
  TNumberFormatParser();
  explicit TNumberFormatParser(char DecimalSeparator);

  std::string ClassName() const override { return "TNumberFormatParser"; }

  char DecimalSeparator() const { return FDecimalSeparator; }

  TNumberFormat DetectFormat(std::string_view Value) const;
  //! Value converted according to Format; Purpose "DB" (exact) selects the locale-aware path.
  //! Raises EConvertError for a hexadecimal text beyond 64 bits.
  std::string Normalize(std::string_view Value, TNumberFormat Format, std::string_view Purpose) const;

  //! Whether Value can be read in Format without changing its meaning (a point that is no
  //! thousands separator under nfNethedland, a word that is no boolean under nfBoolean, ...).
  bool Fits(std::string_view Value, TNumberFormat Format) const;
  //! The format to normalise Value with when a field keeps Kept from its first value: Kept when
  //! Value fits it, otherwise Value classified on its own.
  TNumberFormat FormatForValue(std::string_view Value, TNumberFormat Kept) const;

private:
  bool IsNethedland(std::string_view V) const;
  static bool IsBoolean(std::string_view V);
  static bool IsDollar(std::string_view V);
  static bool IsNumberInt(std::string_view V);
  static bool IsNumberLong(std::string_view V);
  static std::string CommaToDot(std::string_view V);
  static std::string BooleanToDigit(std::string_view V);
  static std::string HexToDecimal(std::string_view V);
  static std::string StripDollar(std::string_view V);
  static std::string UnwrapNumberInt(std::string_view V);
  static std::string UnwrapNumberLong(std::string_view V);
  std::string NormalizeForDB(std::string_view V, TNumberFormat Format) const;
  std::string NormalizeFixed(std::string_view V, TNumberFormat Format) const;

  char FDecimalSeparator;
};

//! Reads the values of one number field the way a load writes them: the field keeps the format of
//! its first value; a later value that does not fit the kept format, or that the kept format
//! cannot turn into a plain number, is read in its own format. One reader per field; the parser is
//! not owned and must outlive the reader.
class TNumberFieldReader {
public:
  explicit TNumberFieldReader(const TNumberFormatParser& Parser) : FParser(&Parser) {}
  //! Value normalised for Purpose (may still be no number: the caller decides what that means).
  std::string Read(std::string_view Value, std::string_view Purpose);
  //! nfUndefined until the first value was read (or classified).
  TNumberFormat Kept() const { return FKept; }
  //! Keeps Value's format as the field's when none is kept yet; gives the kept format.
  TNumberFormat Classify(std::string_view Value) {
    if (FKept == TNumberFormat::nfUndefined) FKept = FParser->DetectFormat(Value);
    return FKept;
  }

private:
  const TNumberFormatParser* FParser;
  TNumberFormat FKept = TNumberFormat::nfUndefined;
};

//! A plain decimal number: an optional sign, digits with at most one point, an optional exponent.
bool IsPlainNumber(std::string_view S);

//! For a number written "[+|-][digits][.][digits][(e|E)[+|-]digits]" (a digit in front of the
//! exponent, at most four in it), of any length: its exact value as the shortest plain decimal
//! text into Out, and true: no leading zeros before the units, no trailing zeros after the point,
//! no exponent, no "+" ("007.50" -> "7.5", "-0.0" -> "-0", "1.5E3" -> "1500", ".5" -> "0.5",
//! "12345678901234567.89" as written). No double is made: every digit is kept. False, and Out
//! unchanged, for any other text and for a number other than 0 whose first significant digit lies
//! more than 200 places before or after its point (far beyond what a column holds: the text is
//! left to the server, which refuses it).
bool ExactDecimalText(std::string_view S, std::string& Out);
//! True when S is a number already in the form ExactDecimalText gives (which then gives S itself):
//! "-" or no sign, digits without a leading zero (but a single "0"), and maybe a point with digits
//! after it, the last no zero. Most numbers of a file are.
inline bool IsShortestDecimalText(std::string_view S) {
  const char* const B = S.data();
  const size_t N = S.size();
  const size_t Start = N && B[0] == '-' ? 1 : 0;
  size_t I = Start;
  while (I < N && static_cast<unsigned>(B[I] - '0') <= 9) ++I;
  if (I == Start || (I != Start + 1 && B[Start] == '0')) return false;
  if (I == N) return true;
  if (B[I] != '.' || I + 1 == N) return false;
  size_t J = I + 1;
  while (J < N && static_cast<unsigned>(B[J] - '0') <= 9) ++J;
  return J == N && B[N - 1] != '0';
}

//! The decimal separator of the user's locale (LC_NUMERIC of the environment); "." when the
//! locale is not installed or its separator is not a single byte.
char LocaleDecimalSeparator();

//! Every character is 0-9 or A-F (upper case only), and at least one is not a digit.
bool IsUpperHexText(std::string_view V);
