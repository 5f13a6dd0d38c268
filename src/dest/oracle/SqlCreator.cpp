#include "dest/oracle/SqlCreator.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "db/FieldType.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

const char* const CRLF = "\r\n";
const char* const PARAM_NAME_PLACEHOLDER = "ParamName";

// Characters that may continue a bind name; a reference followed by one is part of a longer name.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// Every whole-token occurrence of Reference (":p_X_0") outside '...' literals and "..." names
// replaced by Replacement. Comments and q'...' quotes, which db/SqlLexer also knows, never stand
// outside a literal in a statement the writer builds, so the lexer would give the same results;
// this scan stays because it runs per field and row in the SQL script writer and the batch
// fallback, where building the lexer's token list made a row's replacements about 1.75 times slower.
std::string ReplaceReference(const std::string& Sql, const std::string& Reference, const std::string& Replacement) {
  std::string Result;
  Result.reserve(Sql.size() + Replacement.size());
  size_t i = 0;
  const size_t N = Sql.size();
  while (i < N) {
    const char C = Sql[i];
    if (C == '\'' || C == '"') {
      size_t j = i + 1;
      while (j < N) {
        if (Sql[j] == C) {
          if (j + 1 < N && Sql[j + 1] == C) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      Result.append(Sql, i, j - i);
      i = j;
      continue;
    }
    if (C == ':' && Sql.compare(i, Reference.size(), Reference) == 0 &&
        (i + Reference.size() >= N || !IsNameChar(Sql[i + Reference.size()])) &&
        (i == 0 || !IsNameChar(Sql[i - 1]))) {
      Result += Replacement;
      i += Reference.size();
      continue;
    }
    Result += C;
    ++i;
  }
  return Result;
}

// Like ReplaceReference, for a reference that is a whole expression (a conversion call around the
// parameter): found as plain text outside literals of the statement it was put into.
std::string ReplaceExpression(const std::string& Sql, const std::string& Expression, const std::string& Replacement) {
  if (Expression.empty() || Expression[0] == ':') return ReplaceReference(Sql, Expression, Replacement);
  std::string Result;
  size_t From = 0;
  for (;;) {
    const size_t At = Sql.find(Expression, From);
    if (At == std::string::npos) break;
    Result.append(Sql, From, At - From);
    Result += Replacement;
    From = At + Expression.size();
  }
  Result.append(Sql, From, std::string::npos);
  return Result;
}

}  // namespace

TSqlCreator::TSqlCreator() = default;

TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* Struct) {
  FTableStruct = Struct;
  FDBHelper = TDBObjectFactory::CreateDBHelperFor(Struct ? Struct->DBTypeKey() : std::string());
}

void TSqlCreator::Prepare() {
  if (!FTableStruct) throw Exception("TSqlCreator.Prepare: no table structure");
  FTableStruct->DateFormatParser().ClearLearnedFormats();
  FFieldNames = FTableStruct->FieldNames().Items();
  FParamNames.clear();
  TStringList Taken;
  for (const std::string& Field : FFieldNames) {
    std::string Name = MakeParamName(Field);
    while (Taken.IndexOf(Name) >= 0) Name = MakeUniqueName(Name, 30, 4);
    Taken.Add(Name);
    FParamNames.push_back(Name);
  }
  ClassifyFields();
  FDateFormatSpecs.clear();
  for (const std::string& Field : FFieldNames) FDateFormatSpecs.push_back(FTableStruct->DateFormats().Values(Field));
  PrepareNativeDates(Taken);
  FParamExpressions.clear();
  for (int i = 0; i < FieldCount(); ++i) FParamExpressions.push_back(GetFieldParamExpression(i));
}

void TSqlCreator::ClassifyFields() {
  FDateFields.Clear();
  FNumberFields.Clear();
  FLobFields.Clear();
  FHasBinaryLob = false;
  FFieldClasses.assign(FFieldNames.size(), TFieldClass::fcString);
  const auto& Types = FTableStruct->FieldTypes();
  if (!Types.empty()) {
    for (size_t i = 0; i < FFieldNames.size(); ++i) {
      const auto It = Types.find(FFieldNames[i]);
      const TFieldType T = It == Types.end() ? TFieldType::ftUnknown : It->second;
      if (IsDateTimeType(T)) {
        FDateFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcDate;
      } else if (IsNumericFieldType(T)) {
        FNumberFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcNumber;
      } else if (IsLobType(T)) {
        FLobFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcLob;
        if (IsBinaryLobType(T)) FHasBinaryLob = true;
      }
    }
    return;
  }
  const TStringList& Numeric = FNumericFieldsOverride.Empty() ? FTableStruct->NumericFields() : FNumericFieldsOverride;
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    if (FTableStruct->DateFormats().IndexOfName(FFieldNames[i]) >= 0) {
      FDateFields.Add(FFieldNames[i]);
      FFieldClasses[i] = TFieldClass::fcDate;
    } else if (Numeric.IndexOf(FFieldNames[i]) >= 0) {
      FNumberFields.Add(FFieldNames[i]);
      FFieldClasses[i] = TFieldClass::fcNumber;
    }
  }
}

bool TSqlCreator::IsNullDateToken(std::string_view Value) {
  static constexpr std::string_view TOKENS[] = {"-",
                                                "--",
                                                "null",
                                                "1899-12-31",
                                                "1899-12-31 00:00:00",
                                                "1900-01-01",
                                                "1900-01-01 00:00:00",
                                                "0000-00-00 00:00:00.0",
                                                "00-00-0000",
                                                "0/0/0 0:0:0.0"};
  for (std::string_view Token : TOKENS)
    if (Value == Token) return true;
  return Value.size() == 3 && (Value[0] == 'n' || Value[0] == 'N') && Value[1] == '/' && (Value[2] == 'a' || Value[2] == 'A');
}

bool TSqlCreator::HasFieldDBType(const std::string& TypeName) const {
  if (!FTableStruct) return false;
  const TStringList& Types = FTableStruct->ColumnDBTypes();
  for (const std::string& Field : FTableStruct->FieldNames().Items()) {
    const int At = Types.IndexOfName(Field);
    if (At >= 0 && Types.ValueFromIndex(At) == TypeName) return true;
  }
  return false;
}

TFieldType TSqlCreator::FieldType(int Index) const {
  const auto& Types = FTableStruct->FieldTypes();
  const auto It = Types.find(FFieldNames.at(Index));
  return It == Types.end() ? TFieldType::ftUnknown : It->second;
}

std::string TSqlCreator::FieldDBType(int Index) const {
  return FTableStruct->ColumnDBTypes().Values(FFieldNames.at(Index));
}

bool TSqlCreator::IsDateField(const std::string& FieldName) const { return FDateFields.IndexOf(FieldName) >= 0; }
bool TSqlCreator::IsNumberField(const std::string& FieldName) const { return FNumberFields.IndexOf(FieldName) >= 0; }
bool TSqlCreator::IsLobField(const std::string& FieldName) const { return FLobFields.IndexOf(FieldName) >= 0; }

std::string TSqlCreator::PlainParamExpression(int Index) const {
  const std::string DBType = FieldDBType(Index);
  if (DBType.empty()) return ":" + FParamNames[Index];
  return FDBHelper->GetParamExpression(FParamNames[Index], DBType);
}

std::string TSqlCreator::GetFieldParamExpression(int Index) const {
  switch (FFieldClasses[Index]) {
    case TFieldClass::fcLob: {
      const std::string DBType = FieldDBType(Index);
      if (DBType.empty()) return ":" + FParamNames[Index];
      return FDBHelper->GetLobParamExpression(FParamNames[Index], DBType);
    }
    case TFieldClass::fcDate:
      return GetDateParamExpression(Index);
    default:
      return PlainParamExpression(Index);
  }
}

std::string TSqlCreator::GetDateParamExpression(int Index) const {
  return GetDateParamExpression(Index, FParamNames[Index]);
}

std::string TSqlCreator::GetDateParamExpression(int Index, const std::string& ParamName) const {
  if (ParamName != FParamNames[Index]) {
    const std::string Own = GetDateParamExpression(Index);
    return ReplaceReference(Own, ":" + FParamNames[Index], ":" + ParamName);
  }
  if (!FDBHelper->UseStringToDateFunction()) return PlainParamExpression(Index);
  const TFieldType Type = FTableStruct->FieldTypes().empty() ? TFieldType::ftDateTime : FieldType(Index);
  const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[Index]);
  // A format model never holds a single quote; one in a session's field map would end the quoted
  // model inside the statement.
  if (Format.find('\'') != std::string::npos)
    throw EConvertError("Date format of column " + FFieldNames[Index] + " must not contain a single quote: " + Format);
  const std::string Translated = FTableStruct->DateFormatParser().GetSqlConvertExpression(Format, Type);
  if (Trim(Translated).empty() || LowerCase(Translated) == AUTO_DETECT) return PlainParamExpression(Index);
  if (Translated.find(PARAM_NAME_PLACEHOLDER) != std::string::npos)
    return ReplaceAll(Translated, PARAM_NAME_PLACEHOLDER, ":" + FParamNames[Index]);
  return FDBHelper->GetStringToDateFunction(Type) + "(:" + FParamNames[Index] + ",'" +
         FDBHelper->EscapeString(Translated) + "')";
}

std::string TSqlCreator::GetTruncateSql() const {
  return "truncate table " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
}

std::string TSqlCreator::GetDeleteSql() const {
  return "delete from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
}

std::string TSqlCreator::GetInsertSql() const {
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(FParamExpressions, ",") + ") ";
}

std::string TSqlCreator::GetParamInsertSql() {
  Prepare();
  if (FTableStruct->DBTypeKey() != "MsSql") {
    std::vector<std::string> Values = FParamExpressions;
    for (int i = 0; i < FieldCount(); ++i)
      if (HasNativeDate(i))
        Values[i] = (HasNativeTimestamp(i) ? std::string("coalesce(to_timestamp(:") + FParamNames[i] + ",'" +
                                                 CANONICAL_TIMESTAMP_MODEL + "'),"
                                           : std::string("coalesce(to_date(:") + FParamNames[i] + ",'" +
                                                 CANONICAL_DATE_MODEL + "'),") +
                    GetDateParamExpression(i, FDateTextParamNames[i]) + ")";
    return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
           FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(Values, ",") + ") ";
  }
  std::vector<std::string> Values;
  for (const std::string& Field : FFieldNames) Values.push_back(":" + Field);
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(Values, ",") + ") ";
}

namespace {

//! Where each element of a date stands in the canonical text "YYYY-MM-DD HH24:MI:SS.FF9", by
//! TDateStep::TField (Separator, Year, Month, Day, Hour, Minute, Second, Fraction).
constexpr int CANONICAL_PLACE[] = {0, 0, 5, 8, 11, 14, 17, 20};
//! The canonical text of the elements a model lacks: January 1st of year 1, midnight.
constexpr char CANONICAL_DEFAULT[] = "0001-01-01 00:00:00.000000000";

}  // namespace

TSqlCreator::TDateLayout TSqlCreator::LayOut(const std::vector<TDateStep>& Steps) {
  using TField = TDateStep::TField;
  TDateLayout L;
  for (size_t k = 0; k < Steps.size(); ++k) {
    const TDateStep& Step = Steps[k];
    if (Step.Field == TField::Separator) {
      L.Pattern += Step.Separator;
    } else if (Step.Field == TField::Fraction) {
      if (k + 1 != Steps.size()) return {};  // places after a fraction of varying width are not fixed
      L.FractionWidth = Step.Width;
    } else {
      if (Step.Width != 2 && Step.Width != 4) return {};
      // Two places at a time (a year in two copies).
      for (int Part = 0; Part < Step.Width; Part += 2)
        L.Copies.push_back({static_cast<uint8_t>(L.Pattern.size() + static_cast<size_t>(Part)),
                            static_cast<uint8_t>(CANONICAL_PLACE[static_cast<int>(Step.Field)] + Part)});
      L.Pattern.append(static_cast<size_t>(Step.Width), '\0');
    }
    if (L.Pattern.size() > 64) return {};
  }
  const size_t Size = L.Pattern.size();
  if (Size < 8) return {};  // a whole date has eight places at least; checked a word at a time
  for (size_t Offset = 0; Offset < Size; Offset += 8) {
    // The last word ends with the fixed part, overlapping the one before.
    const size_t At = std::min(Offset, Size - 8);
    unsigned char SepMask[8], SepValue[8], DigitMask[8];
    for (size_t k = 0; k < 8; ++k) {
      const char C = L.Pattern[At + k];
      SepMask[k] = C ? 0xFF : 0;
      SepValue[k] = static_cast<unsigned char>(C);
      DigitMask[k] = C ? 0 : 0xFF;
    }
    TDateLayout::TWord W{static_cast<uint8_t>(At), 0, 0, 0};
    std::memcpy(&W.SepMask, SepMask, 8);
    std::memcpy(&W.SepValue, SepValue, 8);
    std::memcpy(&W.DigitMask, DigitMask, 8);
    L.Words.push_back(W);
  }
  L.Fixed = true;
  return L;
}

void TSqlCreator::PrepareNativeDates(TStringList& TakenParamNames) {
  using TField = TDateStep::TField;
  FNativeDates.assign(FFieldNames.size(), {});
  FDateTextParamNames.assign(FFieldNames.size(), std::string());
  FDateAsIs.assign(FFieldNames.size(), false);
  FNativeTimestamps.assign(FFieldNames.size(), false);
  FDateLayouts.assign(FFieldNames.size(), {});
  if (!FDBHelper->UseStringToDateFunction()) return;
  for (int i = 0; i < FieldCount(); ++i) {
    if (FFieldClasses[i] != TFieldClass::fcDate) continue;
    const TFieldType Type = FTableStruct->FieldTypes().empty() ? TFieldType::ftDateTime : FieldType(i);
    const bool Timestamp = Type == TFieldType::ftTimeStamp;
    if (Type != TFieldType::ftDateTime && Type != TFieldType::ftDate && !Timestamp) continue;
    if (LowerCase(FDBHelper->GetStringToDateFunction(Type)) != (Timestamp ? "to_timestamp" : "to_date")) continue;
    const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[i]);
    if (Format.find('\'') != std::string::npos) continue;
    const std::string Model = UpperCase(Trim(FTableStruct->DateFormatParser().GetSqlConvertExpression(Format, Type)));
    if (Model.empty() || Model.find('(') != std::string::npos || Model == UpperCase(AUTO_DETECT)) continue;
    // Only numeric elements of fixed width, separators and quoted text; each element once; a whole date.
    static const struct {
      const char* Element;
      TField Field;
      int Width;
    } ELEMENTS[] = {{"YYYY", TField::Year, 4}, {"HH24", TField::Hour, 2}, {"MM", TField::Month, 2},
                    {"DD", TField::Day, 2},    {"MI", TField::Minute, 2}, {"SS", TField::Second, 2}};
    std::vector<TDateStep> Steps;
    unsigned Seen = 0;
    bool Ok = true;
    for (size_t At = 0; At < Model.size() && Ok;) {
      const unsigned char C = static_cast<unsigned char>(Model[At]);
      if (C == '"') {
        // Quoted text stands for itself ("T" between date and time).
        const size_t End = Model.find('"', At + 1);
        if (End == std::string::npos) {
          Ok = false;
          break;
        }
        for (size_t k = At + 1; k < End; ++k) Steps.push_back({TField::Separator, Model[k], 0});
        At = End + 1;
        continue;
      }
      if (C < 0x80 && !std::isalnum(C)) {
        Steps.push_back({TField::Separator, static_cast<char>(C), 0});
        ++At;
        continue;
      }
      Ok = false;
      // A timestamp's fraction: FF (up to nine digits) or FF1..FF9.
      const unsigned FractionBit = 1u << static_cast<unsigned>(TField::Fraction);
      if (Timestamp && Model.compare(At, 2, "FF") == 0 && !(Seen & FractionBit)) {
        At += 2;
        int Width = 9;
        if (At < Model.size() && Model[At] >= '1' && Model[At] <= '9') Width = Model[At++] - '0';
        Steps.push_back({TField::Fraction, 0, Width});
        Seen |= FractionBit;
        Ok = true;
        continue;
      }
      for (const auto& E : ELEMENTS) {
        const size_t N = std::char_traits<char>::length(E.Element);
        const unsigned Bit = 1u << static_cast<unsigned>(E.Field);
        if (Model.compare(At, N, E.Element) == 0 && !(Seen & Bit)) {
          Steps.push_back({E.Field, 0, E.Width});
          Seen |= Bit;
          At += N;
          Ok = true;
          break;
        }
      }
    }
    const unsigned Date = (1u << static_cast<unsigned>(TField::Year)) | (1u << static_cast<unsigned>(TField::Month)) |
                          (1u << static_cast<unsigned>(TField::Day));
    if (!Ok || (Seen & Date) != Date) continue;
    std::string TextName = FParamNames[i];
    do TextName = MakeUniqueName(TextName, 30, 4);
    while (TakenParamNames.IndexOf(TextName) >= 0);
    TakenParamNames.Add(TextName);
    FDateLayouts[i] = LayOut(Steps);
    FNativeDates[i] = std::move(Steps);
    FDateTextParamNames[i] = TextName;
    FDateAsIs[i] = FTableStruct->DateFormatParser().ConvertsAsIs(FDateFormatSpecs[static_cast<size_t>(i)]);
    FNativeTimestamps[i] = Timestamp;
  }
}

bool TSqlCreator::HasNativeDate(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FNativeDates.size()) && !FNativeDates[Index].empty();
}

const std::string& TSqlCreator::DateTextParamName(int Index) const { return FDateTextParamNames.at(Index); }

inline bool TSqlCreator::CanonicalDateValid(const char* Buf) {
  auto Two = [Buf](int Place) { return (Buf[Place] - '0') * 10 + (Buf[Place + 1] - '0'); };
  const int Year = Two(0) * 100 + Two(2), Month = Two(5), Day = Two(8);
  if (Year < 1 || Month < 1 || Month > 12 || Day < 1 || Two(11) > 23 || Two(14) > 59 || Two(17) > 59) return false;
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Day <= DAYS[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}

bool TSqlCreator::ReadNativeDate(int Index, std::string_view Text, std::string& Out) const {
  using TField = TDateStep::TField;
  if (!HasNativeDate(Index)) return false;
  // The canonical text is built in place: each element's digits are copied to their place (the
  // source writes them with the canonical width), the elements the model lacks stay as here.
  char Buf[sizeof CANONICAL_DEFAULT];
  std::memcpy(Buf, CANONICAL_DEFAULT, sizeof Buf);
  const size_t Size = FNativeTimestamps[static_cast<size_t>(Index)] ? sizeof Buf - 1 : 19;
  const TDateLayout& Layout = FDateLayouts[static_cast<size_t>(Index)];
  if (Layout.Fixed) {
    const size_t Fixed = Layout.Pattern.size();
    if (Layout.FractionWidth ? Text.size() <= Fixed || Text.size() > Fixed + static_cast<size_t>(Layout.FractionWidth)
                             : Text.size() != Fixed)
      return false;
    // A digit is a byte whose high half is 3 and whose low half plus 6 stays below 16.
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = ONES * 0xF0, LOW = ONES * 0x0F;
    for (const TDateLayout::TWord& W : Layout.Words) {
      uint64_t T;
      std::memcpy(&T, Text.data() + W.Offset, sizeof T);
      const uint64_t Wrong = ((T ^ W.SepValue) & W.SepMask) | ((T & HIGH & W.DigitMask) ^ (ONES * 0x30 & W.DigitMask)) |
                             (((T & LOW & W.DigitMask) + (ONES * 6 & W.DigitMask)) & HIGH);
      if (Wrong) return false;
    }
    for (const TDateLayout::TCopy& C : Layout.Copies) std::memcpy(Buf + C.To, Text.data() + C.From, 2);
    if (Layout.FractionWidth) {
      char* To = Buf + CANONICAL_PLACE[static_cast<int>(TField::Fraction)];
      for (size_t k = Fixed; k < Text.size(); ++k) {
        if (static_cast<unsigned>(Text[k] - '0') > 9) return false;
        *To++ = Text[k];
      }
      // Finer than microseconds: the server's conversion rounds it.
      for (size_t k = Fixed + 6; k < Text.size(); ++k)
        if (Text[k] != '0') return false;
    }
    if (!CanonicalDateValid(Buf)) return false;
    if (Out.size() != Size) Out.resize(Size);
    std::memcpy(Out.data(), Buf, Size);
    return true;
  }
  const char* At = Text.data();
  const char* const End = At + Text.size();
  for (const TDateStep& Step : FNativeDates[static_cast<size_t>(Index)]) {
    if (Step.Field == TField::Separator) {
      if (At == End || *At != Step.Separator) return false;
      ++At;
      continue;
    }
    char* To = Buf + CANONICAL_PLACE[static_cast<int>(Step.Field)];
    if (Step.Field == TField::Fraction) {
      int Digits = 0;
      while (Digits < Step.Width && At != End && static_cast<unsigned>(*At - '0') <= 9) To[Digits++] = *At++;
      if (Digits == 0) return false;
      for (int k = 6; k < Digits; ++k)
        if (To[k] != '0') return false;  // finer than microseconds: the server's conversion rounds it
      continue;
    }
    if (End - At < Step.Width) return false;
    for (int k = 0; k < Step.Width; ++k) {
      if (static_cast<unsigned>(At[k] - '0') > 9) return false;
      To[k] = At[k];
    }
    At += Step.Width;
  }
  if (At != End || !CanonicalDateValid(Buf)) return false;
  Out.resize(Size);
  std::memcpy(Out.data(), Buf, Size);
  return true;
}

std::string TSqlCreator::UpdateKey() const { return FTableStruct->UpdateKey(); }

std::string TSqlCreator::UpdateKeyProblem() const {
  const std::string Key = Trim(UpdateKey());
  const std::string Fields = "the mapped fields are " + Join(FTableStruct->FieldNames().Items(), ", ");
  if (Key.empty())
    return "UpdateKey is empty; an " + std::string(LoadTypeName(FTableStruct->LoadType())) + " load needs a key field (" +
           Fields + ")";
  for (const std::string& Field : FTableStruct->FieldNames().Items())
    if (SameText(Field, Key)) return "";
  return "UpdateKey \"" + Key + "\" is not a mapped field (" + Fields + ")";
}

void TSqlCreator::CheckLoadable() {
  Prepare();
  const std::string Table = FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
  const TStringList& Columns = FTableStruct->AllColumns();
  if (!Columns.Empty())
    for (const std::string& Field : FFieldNames)
      if (Columns.IndexOf(Field) < 0)
        throw EConvertError("Field \"" + Field + "\" of the field map is not a column of table " + Table +
                            " (its columns are " + Join(Columns.Items(), ", ") + ")");
  const TLoadType LoadType = FTableStruct->LoadType();
  if (IsKeyedLoad(LoadType)) {
    const std::string Problem = UpdateKeyProblem();
    if (!Problem.empty()) throw EConvertError(Problem + "; nothing was written to table " + Table);
    if (LoadType == TLoadType::Update && FieldCount() == 1)
      throw EConvertError("UpdateKey \"" + Trim(UpdateKey()) +
                          "\" is the only mapped field; an Update load has no column to set");
  }
  for (int i = 0; i < FieldCount(); ++i) {
    if (FFieldClasses[i] != TFieldClass::fcDate) continue;
    const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[i]);
    const std::string Problem = FTableStruct->DateFormatParser().CheckFormat(Format);
    if (!Problem.empty())
      throw EConvertError("Date format \"" + Format + "\" of column " + FFieldNames[i] + " can not be used: " + Problem);
  }
}

std::string TSqlCreator::GetUpdateSql() const {
  // Without its key condition the statement would set every row of the table to each record.
  if (const std::string Problem = UpdateKeyProblem(); !Problem.empty()) throw EConvertError(Problem);
  const std::string Key = Trim(UpdateKey());
  std::string Sets, Condition;
  for (int i = 0; i < FieldCount(); ++i) {
    const std::string Quoted = FDBHelper->QuoteName(FFieldNames[i]);
    if (!SameText(FFieldNames[i], Key))
      Sets += Quoted + "=" + FParamExpressions[i] + ",";
    else
      Condition = "where " + Quoted + "=" + FParamExpressions[i] + " ";
  }
  if (!Sets.empty() && Sets.back() == ',') Sets.pop_back();
  return "update " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " set " + Sets +
         CRLF + Condition;
}

std::string TSqlCreator::GetMergeSql() const {
  if (const std::string Problem = UpdateKeyProblem(); !Problem.empty()) throw EConvertError(Problem);
  return FDBHelper->GetUpsertSql(FTableStruct->Schema(), FTableStruct->Table(), FParamExpressions, FFieldNames,
                                 Trim(UpdateKey()));
}

std::string TSqlCreator::GetInsertSelectSql() const {
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ")" + CRLF + "  select " + Join(FParamExpressions, ",") + " from dual";
}

std::string TSqlCreator::GetMatchCondition(const std::vector<int>& Fields, const std::vector<std::string>& Values) const {
  std::string Condition;
  for (size_t K = 0; K < Fields.size(); ++K)
    Condition += std::string(K ? " and " : "") + FDBHelper->QuoteName(FieldName(Fields[K])) + "=" + Values.at(K);
  return Condition;
}

std::string TSqlCreator::GetKeyCondition(const std::vector<int>& Fields) const {
  std::vector<std::string> Expressions;
  for (const int F : Fields) Expressions.push_back(FParamExpressions.at(static_cast<size_t>(F)));
  return GetMatchCondition(Fields, Expressions);
}

std::string TSqlCreator::GetInCondition(const std::vector<int>& Fields, const std::string& Subquery) const {
  std::vector<std::string> Names;
  for (const int F : Fields) Names.push_back(FDBHelper->QuoteName(FieldName(F)));
  return (Names.size() == 1 ? Names[0] : "(" + Join(Names, ",") + ")") + " in (" + Subquery + ")";
}

std::string TSqlCreator::GetUpdateByKeySql(const std::vector<int>& Key) const {
  std::string Sets;
  for (int F = 0; F < FieldCount(); ++F) {
    if (std::find(Key.begin(), Key.end(), F) != Key.end()) continue;
    Sets += std::string(Sets.empty() ? "" : ",") + FDBHelper->QuoteName(FFieldNames[static_cast<size_t>(F)]) + "=" +
            FParamExpressions[static_cast<size_t>(F)];
  }
  if (Sets.empty()) {
    const std::string First = FDBHelper->QuoteName(FieldName(Key.at(0)));
    Sets = First + "=" + First;
  }
  return "update " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " set " + Sets +
         " where " + GetKeyCondition(Key);
}

std::string TSqlCreator::GetDeleteWhereSql(const std::string& Condition) const {
  return GetDeleteSql() + " where " + Condition;
}

std::string TSqlCreator::GetSelectWhereSql(const std::vector<int>& Fields, const std::string& Condition) const {
  std::vector<std::string> Names;
  for (const int F : Fields) Names.push_back(FDBHelper->QuoteName(FieldName(F)));
  return "select " + Join(Names, ",") + " from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) +
         " where " + Condition;
}

std::string TSqlCreator::GetExistsSql(const std::string& Condition) const {
  return "select 1 from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " where " + Condition;
}

std::string TSqlCreator::GetSequenceCheckSql(const std::string& SequenceSql) {
  return "SELECT " + SequenceSql + ".NEXTVAL FROM DUAL WHERE 1 = 0";
}

std::string TSqlCreator::GetSequenceValuesSql(const std::string& SequenceSql) {
  return "SELECT " + SequenceSql + ".NEXTVAL FROM DUAL CONNECT BY LEVEL <= :" + SEQUENCE_COUNT_PARAM;
}

std::string TSqlCreator::GetWriteSql() {
  Prepare();
  if (FTableStruct->LoadType() == TLoadType::Update) return GetUpdateSql();
  if (FTableStruct->LoadType() == TLoadType::Upsert) return GetMergeSql();
  return GetInsertSql();
}

std::string TSqlCreator::ConvertDateText(const std::string& FieldName, const std::string& Value) {
  return FTableStruct->DateFormatParser().ConvertValue(Value, FTableStruct->DateFormats().Values(FieldName));
}

std::string TSqlCreator::ConvertDateText(int Index, const std::string& Value) {
  if (Index < 0 || Index >= static_cast<int>(FDateFormatSpecs.size())) return ConvertDateText(FieldName(Index), Value);
  return FTableStruct->DateFormatParser().ConvertValue(Value, FDateFormatSpecs[static_cast<size_t>(Index)]);
}

std::string TSqlCreator::ReplaceParamReference(const std::string& Sql, int Index, const std::string& Text) const {
  return ReplaceReference(Sql, ":" + FParamNames.at(static_cast<size_t>(Index)), Text);
}

std::string TSqlCreator::ReplaceParamWithSql(const std::string& Sql, int Index, const std::string& Expression) const {
  return ReplaceExpression(Sql, FParamExpressions.at(static_cast<size_t>(Index)), Expression);
}

void TSqlCreator::PrepareDateFieldsFromSample(const TSampleRows& Samples) {
  FTableStruct->ReadSourceSampleForToFile(Samples);
  FDateFields.Clear();
  const TStringList& Formats = FTableStruct->DateFormats();
  for (int i = 0; i < Formats.Count(); ++i) FDateFields.Add(Formats.Names(i));
}

void TSqlCreator::SetNumericFields(const std::map<std::string, TFieldType>& FieldTypes) {
  FNumericFieldsOverride.Clear();
  for (const auto& [Name, Type] : FieldTypes)
    if (IsNumericFieldType(Type)) FNumericFieldsOverride.Add(Name);
}
