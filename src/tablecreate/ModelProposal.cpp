#include "tablecreate/ModelProposal.h"

#include <algorithm>
#include <functional>

#include "dest/oracle/PlainIdentifier.h"
#include "source/XmlRecordShaper.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

//! Type of a generated key and of the parent-key columns that take it; of a position column.
constexpr const char* KEY_TYPE = "number(18)";
constexpr const char* POSITION_TYPE = "number(10)";
constexpr const char* POSITION_NAME = "POS";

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

std::vector<TMarkedTable> MarkedTables(const std::vector<std::string>& Marked) {
  std::vector<std::string> Paths;
  for (const std::string& M : Marked) {
    const std::string P = CleanPath(M);
    if (std::find(Paths.begin(), Paths.end(), P) != Paths.end()) throw EConvertError("Element " + P + " is marked twice");
    Paths.push_back(P);
  }
  // A table's parent is its nearest marked ancestor ("" for the record).
  auto ParentPath = [&Paths](const std::string& P) {
    std::string Best;
    for (const std::string& Q : Paths)
      if (IsUnder(P, Q) && Q.size() > Best.size()) Best = Q;
    return Best;
  };
  std::vector<TMarkedTable> Out;
  std::function<void(const std::string&, int)> Visit = [&](const std::string& Parent, int ParentIndex) {
    for (const std::string& P : Paths)
      if (ParentPath(P) == Parent) {
        Out.push_back({P, Parent.empty() ? P : P.substr(Parent.size() + 1), ParentIndex});
        Visit(P, static_cast<int>(Out.size()));
      }
  };
  Visit("", 0);
  return Out;
}

TSampledColumns RecordTableColumns(const TSampledColumns& RecordColumns, const std::vector<TMarkedTable>& Tables) {
  TSampledColumns Kept;
  for (const TSampledColumn& C : RecordColumns) {
    bool Below = false;
    for (const TMarkedTable& T : Tables) Below = Below || SameText(C.Name, T.Path) || StartsText(T.Path + "/", C.Name);
    if (!Below) Kept.push_back(C);
  }
  return Kept;
}

std::vector<pugi::xml_node> SampleElements(const std::vector<pugi::xml_node>& From, const std::string& Element) {
  const std::vector<std::string> Steps = Split(Element, "/");
  std::vector<pugi::xml_node> Found;
  for (pugi::xml_node N : From) Collect(N, Steps, 0, Found);
  return Found;
}

TSampledColumns SampleElementColumns(const std::vector<pugi::xml_node>& Elements, const std::set<std::string>& Excluded,
                                     int Sublevel) {
  std::vector<std::string> Sources;
  bool OwnText = false;
  for (pugi::xml_node N : Elements) OwnText = OwnText || HasOwnText(N);
  if (OwnText) Sources.push_back(".");
  for (pugi::xml_node N : Elements) WalkColumns(N, "", std::max(Sublevel, 1), Excluded, Sources);
  TSampleRows Rows;
  for (size_t R = 0; R < Elements.size() && R < MAX_SAMPLED_ROWS; ++R) {
    TSampleRow Row;
    for (const std::string& S : Sources) Row.push_back(TXmlRecordShaper::ValueOf(Elements[R], S));
    Rows.push_back(std::move(Row));
  }
  return TypeSampled(Sources, Rows);
}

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

std::set<std::string> MarkedBelow(const TMarkedTable& Table, const std::vector<TMarkedTable>& Tables) {
  std::set<std::string> Out;
  for (const TMarkedTable& T : Tables)
    if (IsUnder(T.Path, Table.Path)) Out.insert(T.Path.substr(Table.Path.size() + 1));
  return Out;
}

TModelTable RecordTable(const std::string& RecordName, const TSampledColumns& Columns,
                        const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames) {
  const int MaxLength = Settings.MaxNameLength;
  TModelTable Record;
  Record.Schema = Settings.Schema;
  Record.Table = ProposeIdentifier(RecordName.empty() ? "RECORD" : RecordName, MaxLength, UsedNames);
  std::set<std::string> UsedColumns;
  Record.Columns = MappedColumns(Columns, Settings.DBType, MaxLength, UsedColumns);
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
  return Record;
}

TModelTable ChildTable(const TMarkedTable& Marked, const TSampledColumns& Columns,
                       const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames) {
  const int MaxLength = Settings.MaxNameLength;
  TModelTable T;
  T.Path = Marked.Path;
  T.Element = Marked.Element;
  T.Parent = Marked.Parent;
  T.Schema = Settings.Schema;
  T.Table = ProposeIdentifier(LastStep(Marked.Path), MaxLength, UsedNames);
  std::set<std::string> UsedColumns;
  T.Columns = MappedColumns(Columns, Settings.DBType, MaxLength, UsedColumns);
  // The element's own text is named after the element.
  for (TModelColumn& C : T.Columns)
    if (C.Source == ".") {
      UsedColumns.erase(C.Name);
      C.Name = ProposeIdentifier(LastStep(Marked.Path) + "_TEXT", MaxLength, UsedColumns);
    }
  return T;
}

void AddKeys(TRelatedModel& Model, const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames) {
  const int MaxLength = Settings.MaxNameLength;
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
}
