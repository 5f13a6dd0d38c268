#include "tablecreate/RelatedModel.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/PlainIdentifier.h"
#include "dest/oracle/TableDestOptions.h"
#include "source/XmlReader.h"
#include "source/XmlRecordShaper.h"
#include "source/XmlSourceOptions.h"
#include "tablecreate/SourceOptionsTableSource.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

//! Most rows of one child table sampled for its column types.
constexpr size_t MAX_SAMPLED_ROWS = 1000;
//! Type of a generated key and of the parent-key columns that take it; of a position column.
constexpr const char* KEY_TYPE = "number(18)";
constexpr const char* POSITION_TYPE = "number(10)";
constexpr const char* POSITION_NAME = "POS";

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsIdentChar(char C) { return IsAsciiLetter(C) || (C >= '0' && C <= '9') || C == '_'; }

std::string LastStep(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

//! The marked path in its plain form ("a/b"): raises for an empty step or one that is no element name.
std::string CleanPath(const std::string& Path) {
  std::vector<std::string> Steps;
  for (const std::string& Raw : Split(Trim(Path), "/")) {
    const std::string Step = Trim(Raw);
    if (Step.empty() || Step == "." || Step == ".." || Step.find_first_of(" \t\r\n<>&\"'=") != std::string::npos)
      throw EConvertError("\"" + Path + "\" is no path of elements below the record");
    Steps.push_back(Step);
  }
  if (Steps.empty()) throw EConvertError("A table's element path is empty");
  return Join(Steps, "/");
}

bool IsUnder(const std::string& Path, const std::string& Ancestor) {
  return Path.size() > Ancestor.size() && Path.compare(0, Ancestor.size(), Ancestor) == 0 && Path[Ancestor.size()] == '/';
}

//! Every element reached from From along Steps, in document order.
void Collect(pugi::xml_node From, const std::vector<std::string>& Steps, size_t Step, std::vector<pugi::xml_node>& Out) {
  for (pugi::xml_node C = From.first_child(); C; C = C.next_sibling()) {
    if (C.type() != pugi::node_element || Steps[Step] != C.name()) continue;
    if (Step + 1 == Steps.size()) Out.push_back(C);
    else Collect(C, Steps, Step + 1, Out);
  }
}

bool HasOwnText(pugi::xml_node Node) {
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if ((C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) && !TrimView(C.value()).empty()) return true;
  return false;
}

bool HasElementChild(pugi::xml_node Node) {
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) return true;
  return false;
}

//! The columns below Node as the reader finds them (attributes; child elements without children as
//! values, others walked while Depth allows), leaving out the subtrees in Excluded (paths relative
//! to the table's element).
void WalkColumns(pugi::xml_node Node, const std::string& Prefix, int Depth, const std::set<std::string>& Excluded,
                 std::vector<std::string>& Out) {
  auto Add = [&Out](const std::string& Name) {
    if (std::find(Out.begin(), Out.end(), Name) == Out.end()) Out.push_back(Name);
  };
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) {
    const std::string Name = A.name();
    if (Name.rfind("xmlns", 0) == 0) continue;
    Add(Prefix + Name);
  }
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling()) {
    if (C.type() != pugi::node_element) continue;
    const std::string Key = Prefix + C.name();
    if (Excluded.count(Key)) continue;
    if (!HasElementChild(C)) Add(Key);
    else if (Depth > 1) WalkColumns(C, Key + "/", Depth - 1, Excluded, Out);
  }
}

bool IsDateType(const std::string& FieldType) {
  return FieldType == "ftDate" || FieldType == "ftTime" || FieldType == "ftDateTime" || FieldType == "ftTimeStamp";
}

//! Mapped columns of a table from its sampled columns: types as New Table proposes them, names as
//! plain identifiers unique within the table, date formats from the samples.
std::vector<TModelColumn> MappedColumns(const TSampledColumns& Sampled, const std::string& DBType, int MaxLength,
                                        std::set<std::string>& UsedColumns) {
  TTableCreateHelper Helper;
  Helper.ProposeSampledColumns(Sampled, DBType);
  // The date formats the samples show, as the field map takes them.
  TTableStruct Dates;
  TStringList Names;
  TSampleRows Rows;
  size_t RowCount = 0;
  for (const TSampledColumn& C : Sampled) RowCount = std::max(RowCount, C.Values.size());
  Rows.assign(RowCount, TSampleRow(Sampled.size()));
  for (size_t I = 0; I < Sampled.size(); ++I) {
    Names.Add(Sampled[I].Name);
    for (size_t R = 0; R < Sampled[I].Values.size(); ++R) Rows[R][I] = Sampled[I].Values[R];
  }
  Dates.SetFieldNames(Names);
  Dates.ReadSourceSampleForToFile(Rows);

  std::vector<TModelColumn> Out;
  for (size_t I = 0; I < Sampled.size(); ++I) {
    const TSampledColumn& C = Sampled[I];
    TModelColumn M;
    M.Source = C.Name;
    // "." is the element's own text: the column takes the element's name.
    std::string Base = C.Name;
    Base = ReplaceAll(Base, "/", "_");
    M.Name = ProposeIdentifier(Base, MaxLength, UsedColumns);
    M.Type = Helper.FieldTypes.ValueFromIndex(static_cast<int>(I));
    if (IsDateType(C.FieldType)) M.Format = Dates.DateFormats().Values(C.Name);
    Out.push_back(std::move(M));
  }
  return Out;
}

TSampledColumns TypeSampled(const std::vector<std::string>& Sources, const TSampleRows& Rows) {
  TTableStruct Struct;
  TStringList Names;
  for (const std::string& S : Sources) Names.Add(S);
  Struct.SetFieldNames(Names);
  Struct.ReadSourceSampleForFieldTypes(Rows);
  const std::unique_ptr<TStringList> Types = Struct.FieldTypesText();
  TSampledColumns Out;
  for (size_t I = 0; I < Sources.size(); ++I) {
    TSampledColumn C{Sources[I], Types->ValueFromIndex(static_cast<int>(I)), {}};
    for (const TSampleRow& Row : Rows) C.Values.push_back(Row[I]);
    Out.push_back(std::move(C));
  }
  return Out;
}

}  // namespace

std::string UniqueName(const std::string& Base, int MaxLength, std::set<std::string>& Used) {
  MaxLength = std::max(MaxLength, 4);
  std::string Result = Base;
  for (int N = 2; Used.count(UpperCase(Result)); ++N) {
    const std::string Suffix = "_" + std::to_string(N);
    Result = Base.substr(0, std::min(Base.size(), static_cast<size_t>(MaxLength) - Suffix.size())) + Suffix;
  }
  Used.insert(UpperCase(Result));
  return Result;
}

std::string ProposeIdentifier(const std::string& Name, int MaxLength, std::set<std::string>& Used) {
  return UniqueName(PlainIdentifier(Name, std::max(MaxLength, 4)), MaxLength, Used);
}

std::string ValidateIdentifier(const std::string& Name, int MaxLength) {
  if (Name.empty()) return "A name is empty";
  if (static_cast<int>(Name.size()) > MaxLength)
    return "Name " + Name + " is longer than " + std::to_string(MaxLength) + " characters";
  if (!IsAsciiLetter(Name[0]) || !std::all_of(Name.begin(), Name.end(), IsIdentChar))
    return "Name \"" + Name + "\" must start with a letter and hold only letters A-Z, digits and \"_\"";
  if (Name != UpperCase(Name)) return "Name " + Name + " must be in upper case";
  if (IsReservedWord(Name)) return "Name " + Name + " is a reserved word";
  return "";
}

TRelatedModel ProposeRelatedModel(const std::string& RecordName, const TSampledColumns& RecordColumns,
                                  const std::vector<pugi::xml_node>& Records, const std::vector<std::string>& Marked,
                                  int Sublevel, const TRelatedModelSettings& Settings) {
  const int MaxLength = Settings.MaxNameLength;
  // The marked paths, checked, and each one's parent: its nearest marked ancestor.
  std::vector<std::string> Paths;
  for (const std::string& M : Marked) {
    const std::string P = CleanPath(M);
    if (std::find(Paths.begin(), Paths.end(), P) != Paths.end()) throw EConvertError("Element " + P + " is marked twice");
    Paths.push_back(P);
  }
  auto ParentPath = [&Paths](const std::string& P) {
    std::string Best;
    for (const std::string& Q : Paths)
      if (IsUnder(P, Q) && Q.size() > Best.size()) Best = Q;
    return Best;
  };
  // Tree order: depth first from the record, siblings in the order they were marked.
  std::vector<std::string> Ordered;
  std::function<void(const std::string&)> Visit = [&](const std::string& Parent) {
    for (const std::string& P : Paths)
      if (ParentPath(P) == Parent) {
        Ordered.push_back(P);
        Visit(P);
      }
  };
  Visit("");

  std::set<std::string> UsedNames;  // tables, sequences and constraints share the schema's names
  for (const std::string& T : Settings.TakenNames) UsedNames.insert(UpperCase(T));
  TRelatedModel Model;

  // The record table: the reader's columns, without those at or below a marked element.
  {
    TModelTable Record;
    Record.Schema = Settings.Schema;
    Record.Table = ProposeIdentifier(RecordName.empty() ? "RECORD" : RecordName, MaxLength, UsedNames);
    TSampledColumns Kept;
    for (const TSampledColumn& C : RecordColumns) {
      bool Below = false;
      for (const std::string& P : Paths) Below = Below || SameText(C.Name, P) || StartsText(P + "/", C.Name);
      if (!Below) Kept.push_back(C);
    }
    std::set<std::string> UsedColumns;
    Record.Columns = MappedColumns(Kept, Settings.DBType, MaxLength, UsedColumns);
    if (Settings.RecordKey == TModelKeyKind::Natural) {
      for (const std::string& S : Settings.RecordKeySources) {
        auto It = std::find_if(Record.Columns.begin(), Record.Columns.end(),
                               [&S](const TModelColumn& C) { return SameText(C.Source, S); });
        if (It == Record.Columns.end()) throw EConvertError("Key " + S + " is no column of the record table");
        It->NotNull = true;
        Record.KeyColumns.push_back(It->Name);
      }
      if (Record.KeyColumns.empty()) throw EConvertError("A natural record key needs its columns");
    }
    Record.Path = "";
    Model.Tables.push_back(std::move(Record));
  }

  // Per table, the element of each sampled row, and the rows' parents; the record table holds the records.
  std::vector<std::vector<pugi::xml_node>> Nodes(1, Records);
  for (const std::string& P : Ordered) {
    const std::string Parent = ParentPath(P);
    const int ParentIndex =
        Parent.empty() ? 0
                       : static_cast<int>(std::find(Ordered.begin(), Ordered.end(), Parent) - Ordered.begin()) + 1;
    TModelTable T;
    T.Path = P;
    T.Element = Parent.empty() ? P : P.substr(Parent.size() + 1);
    T.Parent = ParentIndex;
    T.Schema = Settings.Schema;
    T.Table = ProposeIdentifier(LastStep(P), MaxLength, UsedNames);

    const std::vector<std::string> Steps = Split(T.Element, "/");
    std::vector<pugi::xml_node> Found;
    for (pugi::xml_node N : Nodes[static_cast<size_t>(ParentIndex)]) Collect(N, Steps, 0, Found);
    if (Found.empty()) throw EConvertError("Element " + P + " is in none of the sampled records");
    // Columns: the element's own text, its attributes and children, not the marked elements below it.
    std::set<std::string> Excluded;
    for (const std::string& Q : Paths)
      if (IsUnder(Q, P)) Excluded.insert(Q.substr(P.size() + 1));
    std::vector<std::string> Sources;
    bool OwnText = false;
    for (pugi::xml_node N : Found) OwnText = OwnText || HasOwnText(N);
    if (OwnText) Sources.push_back(".");
    for (pugi::xml_node N : Found) WalkColumns(N, "", std::max(Sublevel, 1), Excluded, Sources);
    TSampleRows Rows;
    for (size_t R = 0; R < Found.size() && R < MAX_SAMPLED_ROWS; ++R) {
      TSampleRow Row;
      for (const std::string& S : Sources) Row.push_back(TXmlRecordShaper::ValueOf(Found[R], S));
      Rows.push_back(std::move(Row));
    }
    TSampledColumns Sampled = TypeSampled(Sources, Rows);
    // The element's own text is named after the element.
    std::set<std::string> UsedColumns;
    T.Columns = MappedColumns(Sampled, Settings.DBType, MaxLength, UsedColumns);
    for (TModelColumn& C : T.Columns)
      if (C.Source == ".") {
        UsedColumns.erase(C.Name);
        C.Name = ProposeIdentifier(LastStep(P) + "_TEXT", MaxLength, UsedColumns);
      }
    Nodes.push_back(std::move(Found));
    Model.Tables.push_back(std::move(T));
  }

  // Keys, parent keys and positions, parents first.
  std::vector<bool> HasChildren(Model.Tables.size(), false);
  for (const TModelTable& T : Model.Tables)
    if (T.Parent >= 0) HasChildren[static_cast<size_t>(T.Parent)] = true;
  for (size_t I = 0; I < Model.Tables.size(); ++I) {
    TModelTable& T = Model.Tables[I];
    std::set<std::string> UsedColumns;
    for (const TModelColumn& C : T.Columns) UsedColumns.insert(C.Name);
    if (T.Parent >= 0) {
      const TModelTable& Parent = Model.Tables[static_cast<size_t>(T.Parent)];
      for (const std::string& K : Parent.KeyColumns) {
        const auto PC = std::find_if(Parent.Columns.begin(), Parent.Columns.end(),
                                     [&K](const TModelColumn& C) { return C.Name == K; });
        // A generated key keeps its name (INVOICE_ID); a natural one is named after its table.
        const std::string Name =
            Parent.Sequence.empty() && PC->Role == TModelColumnRole::Mapped ? Parent.Table + "_" + K : K;
        TModelColumn C;
        C.Name = ProposeIdentifier(Name, MaxLength, UsedColumns);
        C.Type = PC->Type;
        C.Role = TModelColumnRole::ParentKey;
        C.NotNull = true;
        T.ParentKeyColumns.push_back(C.Name);
        T.Columns.push_back(std::move(C));
      }
      const bool NaturalKey = HasChildren[I] && Settings.ChildKeys == TModelKeyKind::Natural;
      if (Settings.PositionColumns || NaturalKey) {
        TModelColumn C;
        C.Name = ProposeIdentifier(POSITION_NAME, MaxLength, UsedColumns);
        C.Type = POSITION_TYPE;
        C.Role = TModelColumnRole::Position;
        C.NotNull = true;
        T.PositionColumn = C.Name;
        T.Columns.push_back(std::move(C));
      }
      if (NaturalKey) {
        T.KeyColumns = T.ParentKeyColumns;
        T.KeyColumns.push_back(T.PositionColumn);
      }
    }
    const bool Generated = T.Parent < 0 ? Settings.RecordKey == TModelKeyKind::Generated && HasChildren[I]
                                        : Settings.ChildKeys == TModelKeyKind::Generated && HasChildren[I];
    if (Generated) {
      const std::string Stem = T.Table.substr(0, std::min<size_t>(T.Table.size(), static_cast<size_t>(MaxLength) - 3));
      TModelColumn C;
      C.Name = ProposeIdentifier(Stem + "_ID", MaxLength, UsedColumns);
      C.Type = KEY_TYPE;
      C.Role = TModelColumnRole::GeneratedKey;
      C.NotNull = true;
      T.KeyColumns = {C.Name};
      T.Columns.push_back(std::move(C));
      const std::string SeqStem = T.Table.substr(0, std::min<size_t>(T.Table.size(), static_cast<size_t>(MaxLength) - 4));
      T.Sequence = ProposeIdentifier(SeqStem + "_SEQ", MaxLength, UsedNames);
    }
    const std::string Stem = T.Table.substr(0, std::min<size_t>(T.Table.size(), static_cast<size_t>(MaxLength) - 3));
    if (!T.KeyColumns.empty()) T.PrimaryKeyName = ProposeIdentifier(Stem + "_PK", MaxLength, UsedNames);
    if (T.Parent >= 0) T.ForeignKeyName = ProposeIdentifier(Stem + "_FK", MaxLength, UsedNames);
  }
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
        return IsIdentChar(Ch) || Ch == '(' || Ch == ')' || Ch == ',' || Ch == ' ';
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
  auto Full = [&H](const std::string& Schema, const std::string& Name) {
    return Schema.empty() ? H.QuoteName(Name) : H.QuoteName(Schema) + "." + H.QuoteName(Name);
  };
  auto List = [&H](const std::vector<std::string>& Names) {
    std::string S;
    for (const std::string& N : Names) S += (S.empty() ? "" : ", ") + H.QuoteName(N);
    return S;
  };
  std::vector<std::string> Out;
  for (const TModelTable& T : Model.Tables) {
    // Quoted as every other name (schema and name each); the writer draws from it quoted too.
    if (!T.Sequence.empty()) Out.push_back("create sequence " + Full(T.Schema, T.Sequence));
    std::string S = "create table " + Full(T.Schema, T.Table) + " (";
    bool First = true;
    auto Line = [&S, &First](const std::string& Text) {
      S += std::string(First ? "" : ",") + "\r\n  " + Text;
      First = false;
    };
    for (const TModelColumn& C : T.Columns) Line(H.QuoteName(C.Name) + " " + Trim(C.Type) + (C.NotNull ? " not null" : ""));
    if (!T.KeyColumns.empty())
      Line("constraint " + H.QuoteName(T.PrimaryKeyName.empty() ? T.Table + "_PK" : T.PrimaryKeyName) + " primary key (" +
           List(T.KeyColumns) + ")");
    if (T.Parent >= 0) {
      const TModelTable& P = Model.Tables[static_cast<size_t>(T.Parent)];
      Line("constraint " + H.QuoteName(T.ForeignKeyName.empty() ? T.Table + "_FK" : T.ForeignKeyName) +
           " foreign key (" + List(T.ParentKeyColumns) + ") references " + Full(P.Schema, P.Table) + " (" +
           List(P.KeyColumns) + ")");
    }
    S += "\r\n)";
    Out.push_back(S);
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
