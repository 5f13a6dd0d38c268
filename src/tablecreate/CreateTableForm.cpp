#include "tablecreate/CreateTableForm.h"

#include "tablecreate/TableCreator.h"
#include "text/TextUtil.h"

using TextUtil::Trim;

TStringList TCreateTableForm::FieldTypeModes() const {
  TStringList Modes;
  Modes.Add(FIELD_TYPE_MODE_AUTO);
  for (const auto& M : FCreator->TypeModes().Items()) Modes.Add(M);
  return Modes;
}

void TCreateTableForm::SetTableName(const std::string& Name) { TableName = FCreator->NormalizeTableName(Name); }

void TCreateTableForm::SetFieldTypes(const TStringList& NameTypes) {
  Columns.clear();
  FDetectedTypes.Clear();
  TStringList Used;
  const int MaxLen = FCreator->MaxNameLength();
  for (int I = 0; I < NameTypes.Count(); ++I) {
    std::string Name = FCreator->NormalizeFieldName(NameTypes.Names(I));
    if (Used.IndexOf(Name) >= 0) {
      if (static_cast<int>(TextUtil::Utf8Length(Name)) >= MaxLen)
        for (int Drop = 0; Drop < 2 && !Name.empty(); ++Drop) {
          // One whole character: its continuation bytes, then its lead byte.
          while (!Name.empty() && (static_cast<unsigned char>(Name.back()) & 0xC0) == 0x80) Name.pop_back();
          if (!Name.empty()) Name.pop_back();
        }
      int N = 2;
      while (Used.IndexOf(Name + "_" + std::to_string(N)) >= 0) ++N;
      Name += "_" + std::to_string(N);
    }
    Used.Add(Name);
    TCreateTableColumnRow Row;
    Row.FieldName = Name;
    Row.DataType = Trim(NameTypes.ValueFromIndex(I));
    if (Row.DataType.empty()) Row.DataType = FCreator->DefaultType();
    FDetectedTypes.Add(Name + "=" + Row.DataType);
    Columns.push_back(Row);
  }
}

void TCreateTableForm::LoadTableInfo(const TTableInfo& Info) {
  Schema = Info.Schema;
  TableName = Info.TableName;
  Columns.clear();
  Indexes.clear();
  FDetectedTypes.Clear();
  for (const std::string& Name : Info.Fields.Items()) {
    TCreateTableColumnRow Row;
    Row.FieldName = Name;
    Row.DataType = Info.FieldTypes.Values(Name);
    Row.DefaultValue = Info.DefaultValues.Values(Name);
    Row.NotNull = BoolTextValue(Info.NotNulls.Values(Name));
    Row.PrimaryKey = BoolTextValue(Info.PrimaryKeys.Values(Name));
    Row.AutoIncrement = BoolTextValue(Info.AutoIncrements.Values(Name));
    FDetectedTypes.Add(Name + "=" + Row.DataType);
    Columns.push_back(Row);
  }
  for (int I = 0; I < Info.IndexFields.Count(); ++I) {
    TCreateTableIndexRow Row;
    Row.IndexName = Info.IndexFields.Names(I);
    Row.Columns = Info.IndexFields.ValueFromIndex(I);
    Row.IndexType = TextUtil::SameText(Info.Uniques.Values(Row.IndexName), "UNIQUE") ? "UNIQUE" : "NON_UNIQUE";
    Indexes.push_back(Row);
  }
}

void TCreateTableForm::SetFieldTypeMode(const std::string& Mode) {
  for (auto& Row : Columns) {
    if (Mode == FIELD_TYPE_MODE_AUTO) {
      int I = FDetectedTypes.IndexOfName(Row.FieldName);
      if (I >= 0) Row.DataType = FDetectedTypes.ValueFromIndex(I);
    } else {
      Row.DataType = Mode;
    }
  }
}

void TCreateTableForm::SetNotNull(int Row, bool Value) {
  TCreateTableColumnRow& R = Columns.at(Row);
  R.NotNull = Value;
  if (!Value) {
    R.PrimaryKey = false;
    R.AutoIncrement = false;
  }
}

TCreateTableCheck TCreateTableForm::Check() const {
  using P = TCreateTableCheckPlace;
  auto Fail = [](std::string Message, P Place, int Row = -1, int Column = -1) {
    return TCreateTableCheck{std::move(Message), Place, Row, Column};
  };
  const std::string Table = Trim(TableName);
  if (Table.empty()) return Fail("Please input Table Name", P::cpTableName);
  if (std::string M = FCreator->ValidateTableName(Table); !M.empty()) return Fail(M, P::cpTableName);
  if (Columns.empty()) return Fail("No Field, Please add", P::cpColumns);

  for (size_t I = 0; I < Columns.size(); ++I) {
    const int Row = static_cast<int>(I);
    const std::string RowText = std::to_string(I + 1);
    const std::string Name = Trim(Columns[I].FieldName);
    const std::string Type = Trim(Columns[I].DataType);
    if (Name.empty()) return Fail("Please input Field Name, Row: " + RowText, P::cpColumns, Row, COL_FIELD_NAME);
    if (std::string M = FCreator->ValidateFieldName(Name); !M.empty())
      return Fail(M + " Row: " + RowText, P::cpColumns, Row, COL_FIELD_NAME);
    if (Type.empty()) return Fail("Please select Data Type, Row: " + RowText, P::cpColumns, Row, COL_DATA_TYPE);
    if (Columns[I].PrimaryKey && FCreator->IsLobType(Type))
      return Fail("can not set primary key to data type " + Type, P::cpColumns, Row, COL_PK);
    for (size_t J = 0; J < I; ++J)
      if (TextUtil::SameText(Trim(Columns[J].FieldName), Name))
        return Fail("Duplicate column name \"" + Name + "\" at row " + std::to_string(J + 1) + " and row " + RowText,
                    P::cpColumns, Row, COL_FIELD_NAME);
  }

  for (size_t I = 0; I < Indexes.size(); ++I) {
    const int Row = static_cast<int>(I);
    const std::string RowText = std::to_string(I + 1);
    const std::string Name = Trim(Indexes[I].IndexName);
    if (Name.empty()) return Fail("Please input Index Name, Row: " + RowText, P::cpIndexes, Row, COL_INDEX_NAME);
    if (std::string M = FCreator->ValidateIndexName(Name); !M.empty())
      return Fail(M + " Row: " + RowText, P::cpIndexes, Row, COL_INDEX_NAME);
    if (Trim(Indexes[I].Columns).empty())
      return Fail("Please input Columns, Row: " + RowText, P::cpIndexes, Row, COL_INDEX_COLUMNS);
    for (size_t J = 0; J < I; ++J)
      if (TextUtil::SameText(Trim(Indexes[J].IndexName), Name))
        return Fail("Duplicate index name \"" + Name + "\" at row " + std::to_string(J + 1) + " and row " + RowText,
                    P::cpIndexes, Row, COL_INDEX_NAME);
  }
  return {};
}

TTableInfo TCreateTableForm::BuildTableInfo() const {
  TTableInfo Info;
  Info.Schema = Schema;
  Info.TableName = Trim(TableName);
  for (const auto& Row : Columns) {
    const std::string Name = Trim(Row.FieldName);
    Info.Fields.Add(Name);
    Info.FieldTypes.Add(Name + "=" + Trim(Row.DataType));
    Info.DefaultValues.Add(Name + "=" + Trim(Row.DefaultValue));
    Info.NotNulls.Add(Name + "=" + BoolText(Row.NotNull));
    Info.PrimaryKeys.Add(Name + "=" + BoolText(Row.PrimaryKey));
    Info.AutoIncrements.Add(Name + "=" + BoolText(Row.AutoIncrement));
    Info.Uniques.Add(Name + "=No");
  }
  for (const auto& Row : Indexes) {
    const std::string Name = Trim(Row.IndexName);
    Info.IndexFields.Add(Name + "=" + Trim(Row.Columns));
    Info.Uniques.SetValue(Name, Row.IndexType);
  }
  return Info;
}
