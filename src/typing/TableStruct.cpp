/*
 * Derives field types, date formats and numeric fields from a source sample, reading field i from
 * sample column i, so SetFieldNames must come first. The column tests walk the usable entries of
 * one column, and date shapes come from the date format parser the structure holds. That parser is
 * made by the process-wide factory for the current DB type key, or is the default one when no key
 * or factory is given. The factory is guarded by a mutex and copied out before it is called.
 */
#include "typing/TableStruct.h"

#include <climits>
#include <mutex>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

namespace {

//! Values of this many characters or more make a large-object column.
constexpr size_t LONG_VALUE_LENGTH = 256;

// Only CurrentFactory and SetDateFormatParserFactory touch the factory, both under this lock; the
// copy lets the factory run without the lock held.
std::mutex GFactoryLock;
TDateFormatParserFactory GParserFactory;

TDateFormatParserFactory CurrentFactory() {
  std::lock_guard<std::mutex> Lock(GFactoryLock);
  return GParserFactory;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

int HexDigit(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// The run-time library's integer syntax: leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x" or "0x"; nothing may follow. Hexadecimal texts may use all
// bits of the type (they wrap to negative numbers).
bool ReadInteger(std::string_view S, int Bits, int64_t& Value) {
  size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  bool Negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) Negative = S[i++] == '-';
  bool Hex = false;
  if (i < S.size() && S[i] == '$') {
    Hex = true;
    ++i;
  } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
    Hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    Hex = true;
    i += 2;
  }
  // A sign or prefix with nothing after it ("-", "$", "0x") is refused, as is an empty text. Only
  // spaces are skipped in front, and nothing may trail.
  if (i >= S.size()) return false;
  // For hexadecimal the limit is all bits of the type. The check before each shift counts value,
  // not digits, so leading zeros cost nothing: "$000000001" passes at 32 bits.
  const uint64_t Limit = Bits == 64 ? UINT64_MAX : (uint64_t{1} << Bits) - 1;
  uint64_t U = 0;
  if (Hex) {
    for (; i < S.size(); ++i) {
      int D = HexDigit(S[i]);
      if (D < 0 || U > (Limit >> 4)) return false;
      U = (U << 4) | static_cast<uint64_t>(D);
    }
    // At 32 bits "$FFFFFFFF" becomes -1, and a leading minus then negates it to 1.
    if (Bits == 32) U = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(U))));
    int64_t V = static_cast<int64_t>(U);
    Value = Negative ? -V : V;
    return true;
  }
  // The negative side allows one more. At 32 bits "2147483648" is refused, since at the last digit
  // 214748364 > (2147483647 - 8) / 10 = 214748363, while "-2147483648" passes and is stored
  // through 0 - U.
  const uint64_t MaxMagnitude = (uint64_t{1} << (Bits - 1)) - (Negative ? 0 : 1);
  for (; i < S.size(); ++i) {
    if (!IsDigit(S[i])) return false;
    uint64_t D = static_cast<uint64_t>(S[i] - '0');
    if (U > (MaxMagnitude - D) / 10) return false;
    U = U * 10 + D;
  }
  Value = Negative ? static_cast<int64_t>(0 - U) : static_cast<int64_t>(U);
  return true;
}

// A floating-point number with Separator as decimal point: surrounding blanks, an optional sign,
// digits with at most one separator, an optional exponent; no thousands separators.
bool IsFloatText(std::string_view S, char Separator) {
  // Unlike ReadInteger this trims blanks on both sides; "1." and ".5" pass, and with a ','
  // separator "1.5" does not.
  std::string T = TextUtil::Trim(S);
  size_t i = 0;
  if (i < T.size() && (T[i] == '+' || T[i] == '-')) ++i;
  size_t Digits = 0;
  while (i < T.size() && IsDigit(T[i])) ++i, ++Digits;
  if (i < T.size() && T[i] == Separator) {
    ++i;
    while (i < T.size() && IsDigit(T[i])) ++i, ++Digits;
  }
  if (Digits == 0) return false;
  if (i < T.size() && (T[i] == 'e' || T[i] == 'E')) {
    ++i;
    if (i < T.size() && (T[i] == '+' || T[i] == '-')) ++i;
    size_t ExpDigits = 0;
    while (i < T.size() && IsDigit(T[i])) ++i, ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  return i == T.size();
}

// The column count comes from the first row only; shorter rows after it are skipped by the walks.
bool ColumnTestable(const TSampleRows& Rows, int Index) {
  return !Rows.empty() && Index >= 0 && Index < static_cast<int>(Rows.front().size());
}

// Walks the column's usable entries (not empty, not "N/A") until one fails Test; the answer is
// that of the last entry examined, false when none was.
template <typename TTest>
bool WalkColumn(const TSampleRows& Rows, int Index, TTest Test) {
  // A column holding only empty or "N/A" entries, in any case, answers false; a column "1", "",
  // "x" answers false at "x".
  if (!ColumnTestable(Rows, Index)) return false;
  bool Answer = false;
  for (const TSampleRow& Row : Rows) {
    if (Index >= static_cast<int>(Row.size())) continue;
    const std::string& V = Row[Index];
    if (V.empty() || TextUtil::UpperCase(V) == "N/A") continue;
    Answer = Test(V);
    if (!Answer) break;
  }
  return Answer;
}

// A detected format that makes a date column: not "Cannot Detect", no spreadsheet serial, and
// not one of the six-digit shapes that are more often plain numbers.
bool IsDateColumnFormat(const std::string& F) {
  // "EXCEL" is looked for in any case, while "yyyymm" and "yymmdd" must match exactly.
  const std::string Upper = TextUtil::UpperCase(F);
  return Upper != "CANNOT DETECT" && Upper.find("EXCEL") == std::string::npos && F != "yyyymm" && F != "yymmdd";
}

std::string ColumnError(const char* Operation, const std::string& Name, int Index, int Count) {
  return std::string("TTableStruct.") + Operation + ", FieldName: " + Name + " FieldIndex: " + std::to_string(Index) +
         " > " + " Source Column Count: " + std::to_string(Count) + " - 1";
}

}  // namespace

bool IsDateTimeFieldType(TFieldType Type) {
  return Type == TFieldType::ftDate || Type == TFieldType::ftTime || Type == TFieldType::ftDateTime ||
         Type == TFieldType::ftTimeStamp || Type == TFieldType::ftTimeStampOffset;
}

// Parsers already made keep working; the new factory serves the next SetDBType with a different
// key.
void SetDateFormatParserFactory(TDateFormatParserFactory Factory) {
  std::lock_guard<std::mutex> Lock(GFactoryLock);
  GParserFactory = std::move(Factory);
}

// One long entry is enough. The byte size is tested first: a UTF-8 text has at least as many bytes
// as characters, so fewer than 256 bytes already means a short value.
bool HasLongValue(const TSampleRows& Rows, int Index) {
  if (!ColumnTestable(Rows, Index)) return false;
  for (const TSampleRow& Row : Rows)
    if (Index < static_cast<int>(Row.size()) && Row[Index].size() >= LONG_VALUE_LENGTH &&
        TextUtil::Utf8Length(Row[Index]) >= LONG_VALUE_LENGTH)
      return true;
  return false;
}

bool IsIntegerColumn(const TSampleRows& Rows, int Index) {
  return WalkColumn(Rows, Index, [](const std::string& V) {
    int64_t Value;
    return ReadInteger(V, 32, Value);
  });
}

// 64-bit integers count too, so "3000000000", too large for IsIntegerColumn, still makes a float
// column.
bool IsFloatColumn(const TSampleRows& Rows, int Index, char DecimalSeparator) {
  return WalkColumn(Rows, Index, [DecimalSeparator](const std::string& V) {
    int64_t Value;
    return IsFloatText(V, DecimalSeparator) || ReadInteger(V, 64, Value);
  });
}

// Always '.', whatever the locale, and no hexadecimal forms: "$1F" makes a column non-numeric.
bool IsNumericColumn(const TSampleRows& Rows, int Index) {
  return WalkColumn(Rows, Index, [](const std::string& V) { return IsFloatText(V, '.'); });
}

TTableStruct::TTableStruct() : FDateFormatParser(std::make_unique<TDateFormatParser>()) {}

TTableStruct::~TTableStruct() = default;

// The DB type key and its date format parser are kept, so a later SetDBType with the same key does
// not rebuild the parser.
void TTableStruct::Clear() {
  FSchema.clear();
  FTable.clear();
  FUpdateKey.clear();
  FLoadType = DEFAULT_LOAD_TYPE;
  FAllColumns.Clear();
  FColumnDBTypes.Clear();
  FFieldTypes.clear();
  FDateFormats.Clear();
  FNullIfTexts.Clear();
  FNumericFields.Clear();
  FFieldNames.Clear();
}

// No key or no factory gives the default parser; a factory that returns none for a key raises
// Exception.
std::unique_ptr<TDateFormatParser> TTableStruct::CreateDateFormatParser(const std::string& Key) {
  if (!Key.empty()) {
    if (TDateFormatParserFactory Factory = CurrentFactory()) {
      std::unique_ptr<TDateFormatParser> Parser = Factory(Key);
      if (!Parser) throw Exception("TTableStruct.SetDBType, no date format parser for DBType: " + Key);
      return Parser;
    }
  }
  return std::make_unique<TDateFormatParser>();
}

// Returning early on an unchanged key means a factory replaced since then is not asked again for
// that key.
void TTableStruct::SetDBType(const std::string& Key) {
  if (Key == FDBTypeKey) return;
  // The new parser is made first so that a failure leaves the structure as it was.
  std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Key);
  FDBTypeKey = Key;
  FDateFormatParser = std::move(Parser);
}

void TTableStruct::SetFieldNames(const TStringList& List) { FFieldNames = List; }

// One "Name=Type" line per field name, in field name order, with ftUnknown for a name that has no
// type; the caller owns the list.
std::unique_ptr<TStringList> TTableStruct::FieldTypesText() const {
  auto Result = std::make_unique<TStringList>();
  for (const std::string& Name : FFieldNames.Items()) {
    auto It = FFieldTypes.find(Name);
    Result->Add(Name + "=" + FieldTypeName(It == FFieldTypes.end() ? TFieldType::ftUnknown : It->second));
  }
  return Result;
}

bool TTableStruct::IsDateField(const std::string& Name) const {
  auto It = FFieldTypes.find(Name);
  return It != FFieldTypes.end() && IsDateTimeFieldType(It->second);
}

bool TTableStruct::HasAutoDetectFormat() const {
  for (int i = 0; i < FDateFormats.Count(); ++i)
    if (TextUtil::LowerCase(FDateFormats.ValueFromIndex(i)) == AUTO_DETECT) return true;
  return false;
}

// Every field starts as ftString and stays so when the sample is empty or no test holds. Per
// column the first test that holds decides: a long value makes ftMemo before dates are looked at,
// then a date column, then 32-bit integers, then floats. The float test uses the locale separator,
// read once for all columns.
void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& Rows) {
  FFieldTypes.clear();
  for (const std::string& Name : FFieldNames.Items()) FFieldTypes[Name] = TFieldType::ftString;
  if (Rows.empty()) return;
  const int Count = static_cast<int>(Rows.front().size());
  const char DecimalSeparator = LocaleDecimalSeparator();
  for (int i = 0; i < FFieldNames.Count(); ++i) {
    const std::string& Name = FFieldNames.Strings(i);
    // Fields before the failing one already carry their new types when this is raised.
    if (i > Count - 1) throw Exception(ColumnError("ReadSourceSampleForFieldTypes", Name, i, Count));
    if (HasLongValue(Rows, i)) {
      FFieldTypes[Name] = TFieldType::ftMemo;
      continue;
    }
    std::string F = FDateFormatParser->DetectColumnFormatRaw(Rows, i);
    if (IsDateColumnFormat(F)) {
      F = FDateFormatParser->TranslateFormat(F);
      FFieldTypes[Name] = F.find("ff") != std::string::npos ? TFieldType::ftTimeStamp : TFieldType::ftDateTime;
      continue;
    }
    if (IsIntegerColumn(Rows, i))
      FFieldTypes[Name] = TFieldType::ftInteger;
    else if (IsFloatColumn(Rows, i, DecimalSeparator))
      FFieldTypes[Name] = TFieldType::ftFloat;
  }
}

void TTableStruct::ReadSourceSample(const TSampleRows& Rows) {
  if (FDateFormats.Empty() || Rows.empty()) return;
  const int Count = static_cast<int>(Rows.front().size());
  for (int i = 0; i < FDateFormats.Count(); ++i) {
    // Only entries whose value is the auto-detect marker are replaced, so explicit formats stay;
    // the column is found by the entry's name in FFieldNames.
    if (TextUtil::LowerCase(FDateFormats.ValueFromIndex(i)) != AUTO_DETECT) continue;
    const std::string Name = FDateFormats.Names(i);
    const int a = FFieldNames.IndexOf(Name);
    if (a > Count - 1) throw Exception(ColumnError("ReadSourceSample", Name, a, Count));
    FDateFormats.SetStrings(i, Name + "=" + FDateFormatParser->DetectColumnFormat(Rows, a));
  }
}

// Replaces the date formats and numeric fields with what the sample shows; an empty sample leaves
// both as they were. Unlike ReadSourceSampleForFieldTypes no long-value test runs, and the
// translated format is what gets stored.
void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& Rows) {
  if (Rows.empty()) return;
  FDateFormats.Clear();
  FNumericFields.Clear();
  const int Count = static_cast<int>(Rows.front().size());
  for (const std::string& Name : FFieldNames.Items()) {
    const int b = FFieldNames.IndexOf(Name);
    if (b > Count - 1) throw Exception(ColumnError("ReadSourceSampleForToFile", Name, b, Count));
    const std::string F = FDateFormatParser->DetectColumnFormatRaw(Rows, b);
    if (IsDateColumnFormat(F)) {
      FDateFormats.Add(Name + "=" + FDateFormatParser->TranslateFormat(F));
      continue;
    }
    if (IsNumericColumn(Rows, b)) FNumericFields.Add(Name);
  }
}
