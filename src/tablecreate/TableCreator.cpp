#include "tablecreate/TableCreator.h"

#include <algorithm>
#include <set>

#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/SqlExecutor.h"
#include "dest/oracle/PlainIdentifier.h"
#include "platform/AppSettings.h"
#include "tablecreate/TableDdl.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

const char* const CRLF = "\r\n";

int CharCount(const std::string& S) { return static_cast<int>(TextUtil::Utf8Length(S)); }

bool Contains(const std::string& S, const std::string& Part) { return S.find(Part) != std::string::npos; }

}  // namespace

TTableCreator::~TTableCreator() = default;

void TTableCreator::Initialize() {
  FillFieldTypes();
  FillLobTypes();
  FRemoveCharsA = {"\"", "[", "]"};
  FRemoveCharsB = {"(", ")", "'", "#", "$"};
  FSeparators = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
  FFullWidthBrackets = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width "(" and ")"
  FDBHelper = CreateDBHelper();
  FTypeModes.Clear();
  FTypeModes.Add(TextUtil::LowerCase(FDefaultType));
  FTypeModes.Add(TextUtil::LowerCase(FDBHelper->GetClobTypeName()));
  std::string Configured = TAppSettings::DefaultFieldType();
  if (!Configured.empty()) FDefaultType = Configured;
}

std::string TTableCreator::GetFullTableName() {
  if (!FTableInfo) return "";
  return FDBHelper->GetFullTableName(FTableInfo->Schema, FTableInfo->TableName);
}

bool TTableCreator::IsLobType(const std::string& Type) const {
  std::string T = TextUtil::Trim(Type);
  size_t P = T.find('(');
  if (P != std::string::npos) T = TextUtil::Trim(T.substr(0, P));
  return FLobTypes.IndexOf(T) >= 0;
}

// --- names -------------------------------------------------------------------------------------

std::string TTableCreator::NormalizeName(std::string Name, int MaxLength) {
  for (const auto& C : FRemoveCharsA) Name = TextUtil::ReplaceAll(Name, C, "");
  for (const auto& C : FRemoveCharsB) Name = TextUtil::ReplaceAll(Name, C, "");
  // The two-character-plus separators ("<br/>", "<br>") go first: "/" alone would break them up.
  std::vector<std::string> Separators = FSeparators;
  std::stable_sort(Separators.begin(), Separators.end(),
                   [](const std::string& A, const std::string& B) { return A.size() > B.size(); });
  for (const auto& S : Separators) Name = TextUtil::ReplaceAll(Name, S, "_");
  for (const auto& S : FFullWidthBrackets) Name = TextUtil::ReplaceAll(Name, S, "_");
  if (CharCount(Name) > MaxLength) Name = CutName(Name, MaxLength);
  return AdjustName(Name);
}

std::string TTableCreator::NormalizeTableName(const std::string& Name) {
  return NormalizeName(TextUtil::Trim(Name), MaxTableNameLength());
}

std::string TTableCreator::NormalizeFieldName(const std::string& Name) {
  std::string Result = TextUtil::Trim(Name);
  // Dotted paths of nested elements: drop plural containers ("Orders.Order.Id" -> "Order.Id") and
  // namespace-like prefixes repeated by the next part.
  std::vector<std::string> Parts = TextUtil::Split(Result, ".");
  for (size_t I = 0; I + 1 < Parts.size(); ++I) {
    const std::string& P = Parts[I];
    const std::string& Q = Parts[I + 1];
    if (P.empty()) continue;
    if (P == Q + "s") {
      size_t Pos = Result.find(P + ".");
      if (Pos != std::string::npos) Result = Result.substr(Pos + P.size() + 1);
    } else if (size_t Dash = P.find('-'); Dash != std::string::npos) {
      std::string After = P.substr(Dash + 1);
      if (!After.empty() && TextUtil::StartsText(After, Q))
        Result = TextUtil::ReplaceAll(Result, P, P.substr(0, Dash));
    }
  }
  return NormalizeName(Result, MaxNameLength());
}

std::string TTableCreator::CheckName(const std::string& Name, const char* What, int MaxLength) {
  if (CharCount(Name) > MaxLength)
    return std::string(What) + " Name length can not > " + std::to_string(MaxLength) + ".";
  std::string Found;
  for (const auto* List : {&FRemoveCharsB, &FSeparators})
    for (const auto& C : *List)
      if (Contains(Name, C)) Found += C + " ";
  if (Found.empty()) return "";
  return std::string(What) + " Name can not contain char \" " + Found + " \".";
}

std::string TTableCreator::ValidateTableName(const std::string& Name) {
  return CheckName(Name, "Table", MaxTableNameLength());
}

std::string TTableCreator::ValidateFieldName(const std::string& Name) {
  return CheckName(Name, "Field", MaxNameLength());
}

std::string TTableCreator::ValidateIndexName(const std::string& Name) {
  return CheckName(Name, "Index", MaxNameLength());
}

// --- statements --------------------------------------------------------------------------------

void TTableCreator::BuildSql() {
  if (!FTableInfo) throw Exception("TTableCreator.BuildSql: no table description");
  BuildCreateTable();
  BuildIndexes();
}

void TTableCreator::BuildCreateTable() {
  const TTableInfo& Info = *FTableInfo;
  const int MaxLen = MaxNameLength();

  // Key columns and the columns of single-column unique indexes cannot hold NULL.
  std::vector<bool> NotNull(Info.Fields.Count(), false);
  auto FieldIndex = [&Info](const std::string& Name) { return Info.Fields.IndexOf(TextUtil::Trim(Name)); };
  for (int I = 0; I < Info.IndexFields.Count(); ++I) {
    std::vector<std::string> Cols = TextUtil::Split(Info.IndexFields.ValueFromIndex(I), ",");
    if (Cols.size() == 1 && TextUtil::SameText(Info.Uniques.Values(Info.IndexFields.Names(I)), "UNIQUE")) {
      int F = FieldIndex(Cols[0]);
      if (F >= 0) NotNull[F] = true;
    }
  }

  FFieldNames.Clear();
  FPrimaryKeyNames.Clear();
  std::set<std::string> UsedNames;
  std::vector<std::string> Lines;
  std::vector<std::string> KeyColumns;
  bool KeyInClause = false;
  for (int I = 0; I < Info.Fields.Count(); ++I) {
    const std::string Original = Info.Fields.Strings(I);
    const std::string Name = UniqueName(CutName(Original, MaxLen), MaxLen, UsedNames);
    FFieldNames.Add(Name);

    TFieldInfo& F = *FFieldInfo;
    F = TFieldInfo();
    F.FieldName = Name;
    F.FieldType = TextUtil::Trim(Info.FieldTypes.Values(Original));
    if (F.FieldType.empty()) F.FieldType = FDefaultType;
    F.IsPrimaryKey = BoolTextValue(Info.PrimaryKeys.Values(Original));
    F.IsAutoIncrement = BoolTextValue(Info.AutoIncrements.Values(Original));
    F.NotNull = NotNull[I] || F.IsPrimaryKey || BoolTextValue(Info.NotNulls.Values(Original));
    F.DefaultValue = TextUtil::Trim(Info.DefaultValues.Values(Original));

    TColumnDdl Column;
    Column.Name = F.FieldName;
    Column.Type = GetColumnType(F.FieldType);
    if (!F.DefaultValue.empty()) Column.DefaultClause = GetDefaultClause();
    Column.NotNull = F.NotNull;
    if (F.IsAutoIncrement) Column.AutoIncrementClause = GetAutoIncrementClause();
    // A dialect whose auto-increment clause makes the column the key gets no constraint of its own.
    KeyInClause = KeyInClause || Contains(TextUtil::UpperCase(Column.AutoIncrementClause), "PRIMARY KEY");
    Lines.push_back(ColumnDefinitionText(*FDBHelper, Column, NEW_TABLE_LAYOUT));
    if (F.IsPrimaryKey) {
      KeyColumns.push_back(F.FieldName);
      FPrimaryKeyNames.Add(Original);
    }
  }

  if (!KeyColumns.empty() && !KeyInClause) {
    std::string Table = TextUtil::ReplaceAll(TextUtil::ReplaceAll(TextUtil::Trim(Info.TableName), " ", ""), "-", "_");
    TConstraintDdl Key;
    Key.Name = CutName("pk_" + Table, MaxLen);
    Key.Columns = KeyColumns;
    Lines.push_back(ConstraintText(*FDBHelper, Key, NEW_TABLE_LAYOUT));
  }
  FSql = CreateTableText(GetFullTableName(), Lines, NEW_TABLE_LAYOUT) + GetTableOptions();
}

void TTableCreator::BuildIndexes() {
  const TTableInfo& Info = *FTableInfo;
  const std::string Table = TextUtil::Trim(Info.TableName);
  FIndexSqls.Clear();
  TStringList UsedNames;
  for (int I = 0; I < Info.IndexFields.Count(); ++I) {
    const std::string GivenName = TextUtil::Trim(Info.IndexFields.Names(I));
    std::vector<std::string> Columns;
    bool HasKeyColumn = false;
    for (const std::string& Raw : TextUtil::Split(Info.IndexFields.ValueFromIndex(I), ",")) {
      std::string Column = TextUtil::Trim(Raw);
      if (Column.empty()) continue;
      if (FPrimaryKeyNames.IndexOf(Column) >= 0) HasKeyColumn = true;
      // An index names its columns as the user typed them; write them as the table has them.
      int F = Info.Fields.IndexOf(Column);
      Columns.push_back(FDBHelper->QuoteName(F >= 0 && F < FFieldNames.Count() ? FFieldNames.Strings(F) : Column));
    }
    if (HasKeyColumn || Columns.empty()) continue;

    std::string Name = GivenName;
    if (!KeepIndexNames() && !TextUtil::EndsText(Table, Name)) Name += "_" + Table;
    Name = TextUtil::ReplaceAll(Name, " ", "");
    Name = CutName(Name, MaxNameLength());
    Name = TextUtil::ReplaceAll(Name, ".", "_");
    if (CharCount(Name) > 3 && UsedNames.IndexOf(Name) >= 0) {
      const std::string Stem = CutName(Name, CharCount(Name) - 3);
      for (int N = 1; UsedNames.IndexOf(Name) >= 0; ++N) Name = Stem + "_" + std::to_string(N);
    }
    UsedNames.Add(Name);

    bool Unique = TextUtil::SameText(Info.Uniques.Values(Info.IndexFields.Names(I)), "UNIQUE");
    FIndexSqls.Add(std::string("create ") + (Unique ? "unique " : "") + "index " + ObjectNameText(*FDBHelper, Name, NEW_TABLE_LAYOUT) + " on " +
                   GetFullTableName() + " (" + TextUtil::Join(Columns, ",") + ")");
  }
}

std::string TTableCreator::GetAllSql() const {
  std::string S = FSql + CRLF;
  for (const auto& Line : FIndexSqls.Items()) S += Line + CRLF;
  return S;
}

bool TTableCreator::Execute() {
  BuildSql();
  if (!FExecutor) throw Exception("TTableCreator.Execute: no SQL executor");
  BeforeExecute();
  bool Result = FExecutor->Execute(FSql);
  if (Result) {
    // A table without the indexes asked for is not what the user created: it goes again, so that
    // the database is as it was and the same name can be tried again.
    std::string IndexError;
    for (const auto& Statement : FIndexSqls.Items()) {
      try {
        if (!FExecutor->Execute(Statement)) IndexError = "The statement did not run: " + Statement;
      } catch (const std::exception& E) {
        IndexError = E.what();
      }
      if (!IndexError.empty()) break;
    }
    if (!IndexError.empty()) DropAfterFailedIndex(IndexError);
  }
  AfterExecute();
  return Result;
}

std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& DBType) {
  return CreateTypedObject<TTableCreator>(GetDBClassName(DBType, ROLE_TABLECREATOR), "TTableCreator");
}

void TTableCreator::DropAfterFailedIndex(const std::string& IndexError) {
  const std::string Failed = "Index create failed: " + IndexError + "\r\nThe table " + GetFullTableName();
  const std::string Drop = "drop table " + GetFullTableName();
  std::string DropError;
  try {
    if (!FExecutor->Execute(Drop)) DropError = "The statement did not run: " + Drop;
  } catch (const std::exception& E) {
    DropError = E.what();
  }
  if (!DropError.empty()) throw Exception(Failed + " could not be dropped again: " + DropError);
  throw Exception(Failed + " was dropped again.");
}
