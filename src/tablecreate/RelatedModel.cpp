#include "tablecreate/RelatedModel.h"

#include <algorithm>
#include <map>

#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/PlainIdentifier.h"
#include "dest/oracle/TableDestOptions.h"
#include "source/XmlReader.h"
#include "source/XmlSourceOptions.h"
#include "tablecreate/ModelProposal.h"
#include "tablecreate/SourceOptionsTableSource.h"
#include "tablecreate/TableDdl.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;


TRelatedModel ProposeRelatedModel(const std::string& RecordName, const TSampledColumns& RecordColumns,
                                  const std::vector<pugi::xml_node>& Records, const std::vector<std::string>& Marked,
                                  int Sublevel, const TRelatedModelSettings& Settings) {
  const std::vector<TMarkedTable> Tables = MarkedTables(Marked);
  std::set<std::string> UsedNames;  // tables, sequences and constraints share the schema's names
  for (const std::string& T : Settings.TakenNames) UsedNames.insert(UpperCase(T));
  TRelatedModel Model;
  Model.Tables.push_back(RecordTable(RecordName, RecordTableColumns(RecordColumns, Tables), Settings, UsedNames));
  // Per table, its sampled elements; a child's are found below its parent's (the record table's are
  // the records).
  std::vector<std::vector<pugi::xml_node>> Elements(1, Records);
  for (const TMarkedTable& M : Tables) {
    std::vector<pugi::xml_node> Found = SampleElements(Elements[static_cast<size_t>(M.Parent)], M.Element);
    if (Found.empty()) throw EConvertError("Element " + M.Path + " is in none of the sampled records");
    const TSampledColumns Columns = SampleElementColumns(Found, MarkedBelow(M, Tables), Sublevel);
    Model.Tables.push_back(ChildTable(M, Columns, Settings, UsedNames));
    Elements.push_back(std::move(Found));
  }
  AddKeys(Model, Settings, UsedNames);
  return Model;
}

TRelatedModel ProposeRelatedModel(TXmlSourceOptions& Source, const std::vector<std::string>& Marked,
                                  const TRelatedModelSettings& Settings) {
  TSourceOptionsTableSource TableSource(&Source);
  const TSampledColumns Columns = TableSource.GetSampledColumns();
  // The records are read by a reader of their own, from the start of the file: the source's own
  // reader keeps its place.
  const TXmlReader& Own = Source.XmlReader();
  TXmlReader Reader;
  Reader.SetHeadLimit(1, std::max(Settings.SampleRecords, 1));
  Reader.SetFileName(Own.FileName());
  Reader.SetDataItem(Own.DataItem());
  Reader.SetSublevel(Own.Sublevel());
  Reader.Open();
  pugi::xml_document Copies;
  std::vector<pugi::xml_node> Records;
  const int Rows = std::min(Reader.RowCount(), std::max(Settings.SampleRecords, 1));
  if (Rows > 0) Reader.GotoIndex(1);
  for (int No = 1; No <= Rows; ++No) {
    // Each record is kept as a copy: the reader's record is valid until it moves on.
    Records.push_back(Copies.append_copy(Reader.CurrentRecordNode()));
    if (No < Rows) Reader.Next();
  }
  Reader.Close();
  return ProposeRelatedModel(Source.RecordName(), Columns, Records, Marked, Own.Sublevel(), Settings);
}

std::vector<std::string> RelatedModelProblems(const TRelatedModel& Model, int MaxNameLength) {
  std::vector<std::string> Out;
  std::map<std::string, std::string> Objects;  // schema.name -> what it is
  auto Object = [&](const std::string& Schema, const std::string& Name, const std::string& What) {
    if (Name.empty()) return;
    const std::string Problem = ValidateIdentifier(Name, MaxNameLength);
    if (!Problem.empty()) Out.push_back(What + ": " + Problem);
    const std::string Key = UpperCase(Schema) + "." + UpperCase(Name);
    if (!Objects.emplace(Key, What).second) Out.push_back(What + ": name " + Name + " is used by " + Objects[Key] + " too");
  };
  if (Model.Tables.empty()) Out.push_back("The model has no table");
  for (size_t I = 0; I < Model.Tables.size(); ++I) {
    const TModelTable& T = Model.Tables[I];
    const std::string What = "Table " + T.Table;
    if (!T.Schema.empty()) {
      const std::string P = ValidateIdentifier(T.Schema, MaxNameLength);
      if (!P.empty()) Out.push_back(What + ", schema: " + P);
    }
    if (T.Table.empty()) Out.push_back("Table " + std::to_string(I + 1) + " has no name");
    Object(T.Schema, T.Table, What);
    Object(T.Schema, T.Sequence, What + ", sequence");
    Object(T.Schema, T.PrimaryKeyName, What + ", primary key");
    Object(T.Schema, T.ForeignKeyName, What + ", foreign key");
    if ((I == 0) != (T.Parent < 0) || T.Parent >= static_cast<int>(I))
      Out.push_back(What + ": its parent must be a table before it");
    if (T.Columns.empty()) Out.push_back(What + " has no column");
    std::set<std::string> Names;
    for (const TModelColumn& C : T.Columns) {
      const std::string P = ValidateIdentifier(C.Name, MaxNameLength);
      if (!P.empty()) Out.push_back(What + ", column: " + P);
      if (!Names.insert(UpperCase(C.Name)).second) Out.push_back(What + ": column " + C.Name + " is there twice");
      const std::string Type = Trim(C.Type);
      const bool TypeOk = !Type.empty() && std::all_of(Type.begin(), Type.end(), [](char Ch) {
        return IsPlainIdentifierChar(Ch) || Ch == '(' || Ch == ')' || Ch == ',' || Ch == ' ';
      });
      if (!TypeOk) Out.push_back(What + ", column " + C.Name + ": type \"" + C.Type + "\" is no column type");
    }
    auto Has = [&Names](const std::string& C) { return Names.count(UpperCase(C)) > 0; };
    for (const std::string& K : T.KeyColumns)
      if (!Has(K)) Out.push_back(What + ": key column " + K + " is no column of the table");
    for (const std::string& K : T.ParentKeyColumns)
      if (!Has(K)) Out.push_back(What + ": parent key column " + K + " is no column of the table");
    if (!T.PositionColumn.empty() && !Has(T.PositionColumn))
      Out.push_back(What + ": position column " + T.PositionColumn + " is no column of the table");
    if (!T.Sequence.empty() && T.KeyColumns.size() != 1)
      Out.push_back(What + ": a key drawn from a sequence is one column");
    if (T.Parent >= 0 && T.Parent < static_cast<int>(I)) {
      const TModelTable& Parent = Model.Tables[static_cast<size_t>(T.Parent)];
      if (Parent.KeyColumns.empty()) Out.push_back("Table " + Parent.Table + " has children but no key");
      else if (Parent.KeyColumns.size() != T.ParentKeyColumns.size())
        Out.push_back(What + ": " + std::to_string(T.ParentKeyColumns.size()) + " parent key columns for a key of " +
                      std::to_string(Parent.KeyColumns.size()));
      if (T.Element.empty()) Out.push_back(What + " names no element");
    }
  }
  return Out;
}

std::vector<std::string> RelatedModelStatements(const TRelatedModel& Model) {
  const std::vector<std::string> Problems = RelatedModelProblems(Model, 128);
  if (!Problems.empty()) throw EConvertError(Join(Problems, "\r\n"));
  const TOracleDBHelper H;
  std::vector<std::string> Out;
  for (const TModelTable& T : Model.Tables) {
    // Quoted as every other name (schema and name each); the writer draws from it quoted too.
    if (!T.Sequence.empty()) Out.push_back("create sequence " + H.GetFullTableName(T.Schema, T.Sequence));
    std::vector<std::string> Lines;
    for (const TModelColumn& C : T.Columns)
      Lines.push_back(ColumnDefinitionText(H, {C.Name, C.Type, "", C.NotNull, ""}, MODEL_LAYOUT));
    if (!T.KeyColumns.empty()) {
      TConstraintDdl Key;
      Key.Name = T.PrimaryKeyName.empty() ? T.Table + "_PK" : T.PrimaryKeyName;
      Key.Columns = T.KeyColumns;
      Lines.push_back(ConstraintText(H, Key, MODEL_LAYOUT));
    }
    if (T.Parent >= 0) {
      const TModelTable& P = Model.Tables[static_cast<size_t>(T.Parent)];
      TConstraintDdl Foreign;
      Foreign.Kind = TConstraintKind::ForeignKey;
      Foreign.Name = T.ForeignKeyName.empty() ? T.Table + "_FK" : T.ForeignKeyName;
      Foreign.Columns = T.ParentKeyColumns;
      Foreign.RefSchema = P.Schema;
      Foreign.RefTable = P.Table;
      Foreign.RefColumns = P.KeyColumns;
      Lines.push_back(ConstraintText(H, Foreign, MODEL_LAYOUT));
    }
    Out.push_back(CreateTableText(H.GetFullTableName(T.Schema, T.Table), Lines, MODEL_LAYOUT));
  }
  return Out;
}

TRelatedTablesOptions RelatedModelOptions(const TRelatedModel& Model) {
  TRelatedTablesOptions O;
  if (Model.Tables.empty()) return O;
  O.RecordKey.Columns = Model.Tables[0].KeyColumns;
  const TModelTable& Record = Model.Tables[0];
  O.RecordKey.Sequence = SessionSequenceName(Record.Schema, Record.Sequence);
  for (size_t I = 1; I < Model.Tables.size(); ++I) {
    const TModelTable& T = Model.Tables[I];
    TRelatedTable R;
    R.Element = T.Element;
    R.Parent = T.Parent;
    R.Schema = T.Schema;
    R.Table = T.Table;
    for (const TModelColumn& C : T.Columns)
      if (C.Role == TModelColumnRole::Mapped) R.Fields.push_back({C.Source, C.Name, C.Format, ""});
    R.ParentKeyColumns = T.ParentKeyColumns;
    R.PositionColumn = T.PositionColumn;
    R.Key.Columns = T.KeyColumns;
    R.Key.Sequence = SessionSequenceName(T.Schema, T.Sequence);
    O.Tables.push_back(std::move(R));
  }
  return O;
}

std::vector<TRelatedField> RelatedModelRecordFields(const TRelatedModel& Model) {
  std::vector<TRelatedField> Out;
  if (Model.Tables.empty()) return Out;
  for (const TModelColumn& C : Model.Tables[0].Columns)
    if (C.Role == TModelColumnRole::Mapped) Out.push_back({C.Source, C.Name, C.Format, ""});
  return Out;
}

void AdoptRelatedModel(const TRelatedModel& Model, TSourceOptions& Source, TTableDestOptions& Dest,
                       TRelatedTablesOptions& Related) {
  if (Model.Tables.empty()) throw EConvertError("The model has no table");
  if (Source.OriginColumnCount() == 0) Source.ReadColumnsAndSample();
  const std::vector<TRelatedField> Fields = RelatedModelRecordFields(Model);
  TStringList Columns, Names;
  std::vector<std::string> Map;
  for (const TRelatedField& F : Fields) {
    const int At = Source.IndexOfColumn(F.Source);
    if (At < 0) throw EConvertError("The source has no column " + F.Source + " for column " + F.Column);
    Columns.Add(std::to_string(At));
    Names.Add(Source.OriginColumns().Strings(At));
    // name*type*format*nullif: the type is the table's, read when the table is.
    Map.push_back(F.Column + "**" + F.Format + "*" + F.NullIf);
  }
  if (Map.empty()) throw EConvertError("The record table has no mapped column");
  Source.Columns() = Columns;
  Source.SelectedColumnNameList() = Names;
  Dest.SchemaOptions().Schema = Model.Tables[0].Schema;
  Dest.TableOptions().Schema = Model.Tables[0].Schema;
  Dest.TableOptions().Table = Model.Tables[0].Table;
  Dest.ParseFieldMapText(Join(Map, "|"));
  TRelatedTablesOptions Options = RelatedModelOptions(Model);
  Related.RecordKey = std::move(Options.RecordKey);
  Related.Tables = std::move(Options.Tables);
}
