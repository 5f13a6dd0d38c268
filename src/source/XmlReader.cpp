#include "source/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>

#include "log/Log.h"
#include "source/XmlEncoding.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

//! Head of the file read by GetXmlRootName.
constexpr size_t ROOT_NAME_HEAD_BYTES = 1 << 20;
constexpr int ROOT_NAME_HEAD_LINES = 100;
//! Spellings of column keys remembered for the fast lookup; beyond this, misses are not remembered.
constexpr size_t MAX_REMEMBERED_SPELLINGS = 100000;

//! Parser options: the standard escapes, end-of-line and attribute normalisation, and element text
//! stored in the element itself so that a value element costs one node instead of two.
constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_embed_pcdata;

bool IsElement(pugi::xml_node N) { return N.type() == pugi::node_element; }

//! Names mostly differ in their first character: that test spares most calls of strcmp.
inline bool SameName(const char* A, const char* B) { return A[0] == B[0] && std::strcmp(A, B) == 0; }

pugi::xml_node FirstElement(pugi::xml_node N) {
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
    if (IsElement(C)) return C;
  return {};
}

pugi::xml_node NextElement(pugi::xml_node N) {
  for (pugi::xml_node C = N.next_sibling(); C; C = C.next_sibling())
    if (IsElement(C)) return C;
  return {};
}

//! Number of child elements and the last of them.
int CountElements(pugi::xml_node N, pugi::xml_node& Last) {
  int E = 0;
  Last = {};
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
    if (IsElement(C)) {
      ++E;
      Last = C;
    }
  return E;
}

std::vector<pugi::xml_node> ElementsOf(pugi::xml_node N) {
  std::vector<pugi::xml_node> Out;
  for (pugi::xml_node C = FirstElement(N); C; C = NextElement(C)) Out.push_back(C);
  return Out;
}

//! The direct children of N that bear Name (order of the document).
void ChildrenNamed(pugi::xml_node N, const std::string& Name, std::vector<pugi::xml_node>& Out) {
  Out.clear();
  if (Name.empty()) return;
  const char* Wanted = Name.c_str();
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
    if (IsElement(C) && SameName(C.name(), Wanted)) Out.push_back(C);
}

[[noreturn]] void ListIndexError(int Index) {
  throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

pugi::xml_node FirstOf(const std::vector<pugi::xml_node>& Nodes) {
  if (Nodes.empty()) ListIndexError(0);
  return Nodes.front();
}

//! The text between the first "<" and the next ">"; the whole text when there is no "<".
std::string TagName(const std::string& Part) {
  size_t P = Part.find('<');
  size_t Start = P == std::string::npos ? 0 : P + 1;
  size_t Q = Part.find('>', Start);
  return Part.substr(Start, Q == std::string::npos ? std::string::npos : Q - Start);
}

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string_view TrimView(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && IsBlank(S[E - 1])) --E;
  return S.substr(B, E - B);
}

//! Calls Visit(child) for the children of Node that name columns: one child per run of same-named
//! children for big nodes, otherwise every child up to the first one named like the last child
//! (only at the top of a record, TopLevel; below it every child).
template <class TVisit>
void WalkColumnChildren(pugi::xml_node Node, int E, pugi::xml_node LastChild, bool TopLevel, TVisit&& Visit) {
  if (E >= TXmlReader::RUN_WALK_THRESHOLD) {
    std::vector<pugi::xml_node> Children = ElementsOf(Node);
    for (int Index : TXmlReader::FindRunStarts(Node, E)) Visit(Children[Index]);
    return;
  }
  const char* Last = LastChild.name();
  const char* Previous = nullptr;
  for (pugi::xml_node C = FirstElement(Node); C; C = NextElement(C)) {
    if (TopLevel && Previous && SameName(Previous, Last)) break;
    Visit(C);
    Previous = C.name();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXmlDocument

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromFile(const std::string& FileName) {
  return Parse([&] { return ReadXmlFileAsUtf8(FileName); }, FileName);
}

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromBuffer(std::string_view Data, const std::string& Name) {
  return Parse(
      [&] {
        char* Copy = static_cast<char*>(std::malloc(Data.size() + 1));
        if (!Copy) throw Exception("Out of memory parsing \"" + Name + "\"");
        std::memcpy(Copy, Data.data(), Data.size());
        return XmlBytesToUtf8(TMallocBuffer(Copy, Data.size()), Name);
      },
      Name);
}

std::unique_ptr<TXmlDocument> TXmlDocument::Parse(const std::function<TMallocBuffer()>& Read, const std::string& Name) {
  TMallocBuffer Text = Read();
  auto Doc = std::make_unique<TXmlDocument>();
  size_t Size = Text.Size();
  pugi::xml_parse_result R = Doc->FDoc.load_buffer_inplace_own(Text.Release(), Size, PARSE_OPTIONS, pugi::encoding_utf8);
  if (R || R.status == pugi::status_no_document_element) return Doc;

  // Position as line and column of the text the parser saw.
  TMallocBuffer Again = Read();
  std::string_view V = Again.View().substr(0, std::min<size_t>(static_cast<size_t>(std::max<ptrdiff_t>(R.offset, 0)), Again.Size()));
  size_t Line = 1 + static_cast<size_t>(std::count(V.begin(), V.end(), '\n'));
  size_t LineStart = V.rfind('\n');
  size_t Column = 1 + TextUtil::Utf8Length(V.substr(LineStart == std::string_view::npos ? 0 : LineStart + 1));
  throw Exception("Error parsing XML \"" + Name + "\": " + R.description() + " at line " + std::to_string(Line) +
                  ", column " + std::to_string(Column));
}

pugi::xml_node TXmlDocument::RootElement() const { return FDoc.document_element(); }

// ---------------------------------------------------------------------------------------------
// TXmlDocCache

namespace {

struct TCacheEntry {
  std::string FileName;
  std::string Stamp;
  std::shared_ptr<TXmlDocument> Document;
};

std::list<TCacheEntry>& CacheEntries() {
  static std::list<TCacheEntry> Entries;
  return Entries;
}

//! Guards the cache should a reader ever run beside the user interface's thread.
std::mutex& CacheLock() {
  static std::mutex Lock;
  return Lock;
}

//! Last-write time (to the nanosecond) and size: a file rewritten within the same second still
//! counts as changed. A file that cannot be read gives the empty stamp.
std::string FileStamp(const std::string& FileName) {
  std::error_code Ec;
  auto T = fs::last_write_time(FileName, Ec);
  if (Ec) return "";
  auto Size = fs::file_size(FileName, Ec);
  if (Ec) return "";
  return std::to_string(T.time_since_epoch().count()) + "/" + std::to_string(Size);
}

}  // namespace

std::shared_ptr<TXmlDocument> TXmlDocCache::GetDocument(const std::string& FileName) {
  std::lock_guard<std::mutex> Guard(CacheLock());
  auto& Entries = CacheEntries();
  std::string Stamp = FileStamp(FileName);
  auto It = std::find_if(Entries.begin(), Entries.end(), [&](const TCacheEntry& E) { return E.FileName == FileName; });
  if (It == Entries.end()) {
    std::shared_ptr<TXmlDocument> Doc = TXmlDocument::LoadFromFile(FileName);
    while (static_cast<int>(Entries.size()) >= MAX_DOCUMENTS) Entries.pop_front();
    Entries.push_back({FileName, Stamp, Doc});
    return Doc;
  }
  if (It->Stamp != Stamp || Stamp.empty()) {
    // The old document goes first; when the new content fails to parse no entry is left behind.
    It->Document.reset();
    try {
      It->Document = TXmlDocument::LoadFromFile(FileName);
    } catch (...) {
      Entries.erase(It);
      throw;
    }
    It->Stamp = Stamp;
  }
  return It->Document;
}

void TXmlDocCache::Clear() {
  std::lock_guard<std::mutex> Guard(CacheLock());
  CacheEntries().clear();
}

int TXmlDocCache::Count() {
  std::lock_guard<std::mutex> Guard(CacheLock());
  return static_cast<int>(CacheEntries().size());
}

bool TXmlDocCache::Contains(const std::string& FileName) {
  std::lock_guard<std::mutex> Guard(CacheLock());
  auto& Entries = CacheEntries();
  return std::any_of(Entries.begin(), Entries.end(), [&](const TCacheEntry& E) { return E.FileName == FileName; });
}

// ---------------------------------------------------------------------------------------------
// GetXmlRootName

std::string GetXmlRootName(const std::string& FileName) {
  std::string Text;
  try {
    Text = std::string(ReadXmlFileAsUtf8(FileName, ROOT_NAME_HEAD_BYTES).View());
  } catch (const Exception&) {
    return "";
  }
  // The first 100 lines.
  size_t Pos = 0;
  for (int L = 0; L < ROOT_NAME_HEAD_LINES && Pos != std::string::npos; ++L) {
    Pos = Text.find('\n', Pos);
    if (Pos != std::string::npos) ++Pos;
  }
  if (Pos != std::string::npos) Text.resize(Pos);
  std::string Head = TextUtil::Trim(Text);
  if (Head.empty()) return "";

  auto After = [](const std::string& S, const std::string& Mark) {
    size_t P = S.find(Mark);
    return P == std::string::npos ? std::string() : S.substr(P + Mark.size());
  };
  auto SkipComments = [&]() {
    while (Head.rfind("<!--", 0) == 0) Head = TextUtil::Trim(After(Head, "-->"));
  };
  if (Head.rfind("<?xml", 0) == 0) Head = TextUtil::Trim(After(Head, "?>"));
  SkipComments();
  if (Head.rfind("<!DOCTYPE", 0) == 0) {
    size_t Gt = Head.find('>');
    if (Head.substr(0, Gt).find('[') != std::string::npos) Head = After(Head, "]");
    Head = TextUtil::Trim(After(Head, ">"));
  }
  SkipComments();
  size_t Lt = Head.find('<');
  Head = Lt == std::string::npos ? std::string() : Head.substr(Lt + 1);
  // Tabs and line breaks end the name as a blank does, and so does the "/" of an empty root element
  // ("<r/>"): no element name holds one.
  size_t End = Head.find_first_of("/> \t\r\n");
  return End == std::string::npos ? Head : Head.substr(0, End);
}

// ---------------------------------------------------------------------------------------------
// TXmlReader

TXmlReader::TXmlReader() { FHasColumnNamesFlag = true; }

TXmlReader::~TXmlReader() = default;

int TXmlReader::RowIndex() const { return FRowIndex; }

std::string TXmlReader::PositionText() const { return " Row " + std::to_string(FRowIndex + 1); }

int TXmlReader::RowCount() const { return FRowCount; }

void TXmlReader::Open() {
  LogFileInfo();
  FRowIndex = 0;
  FRecordOnCandidates.Clear();
  FChildNames.Clear();
  FBrowseMode = false;
  FDocument = TXmlDocCache::GetDocument(FFileName);
  if (!FDocument->RootElement()) throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  LocateDataItemContainer();
  FRecordCount = FRecordNodes.empty() ? 1 : static_cast<int>(FRecordNodes.size());
  FRecordIndex = 0;
  SelectCurrentRecord();
  LocateRecordOnContainer();
  CountRows();
  if (FRowCount > 0) {
    FetchColumnNames();
    FetchRecordValues();
    FSubRecordIndex = 0;
    FetchSubRecordValues();
  }
}

void TXmlReader::Close() {}

void TXmlReader::LocateDataItemContainer() {
  TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + FDataItem);
  try {
    pugi::xml_node Root = FDocument->RootElement();
    std::string RecordName;
    FRecordNodes.clear();
    FContainer = Root;
    if (FDataItem.empty()) {
      FValueNodeText = "<>";
    } else if (FDataItem.find('|') != std::string::npos) {
      std::vector<std::string> Parts = TextUtil::Split(TextUtil::Trim(FDataItem), "|");
      int Steps = static_cast<int>(Parts.size()) - (FBrowseMode ? 1 : 2);
      for (int I = 1; I <= Steps; ++I) {
        ChildrenNamed(FContainer, TagName(Parts[I]), FRecordNodes);
        FContainer = FirstOf(FRecordNodes);
      }
      if (!FBrowseMode) {
        FValueNodeText = Parts.back();
        const std::string& Last = Parts.back();
        bool Tagged = Last.find('<') != std::string::npos && Last.find('>') != std::string::npos;
        RecordName = Tagged ? TagName(Last) : Last;
      }
    } else {
      FValueNodeText = FDataItem;
    }
    ChildrenNamed(FContainer, RecordName, FRecordNodes);
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.LocateDataItemContainer: ") + E.what());
    throw Exception(E.what());
  }
}

void TXmlReader::SelectCurrentRecord() {
  FCurrentRecord = FRecordNodes.empty() ? FContainer : FRecordNodes[static_cast<size_t>(FRecordIndex)];
}

namespace {
std::vector<std::string> RecordOnParts(const std::string& RecordOn) {
  bool BySlash = RecordOn.find('/') != std::string::npos || RecordOn.find('.') == std::string::npos;
  return TextUtil::Split(RecordOn, BySlash ? "/" : ".");
}
}  // namespace

void TXmlReader::LocateRecordOnContainer() {
  if (FRecordOn.empty()) return;
  try {
    FRecordOnParent = FCurrentRecord;
    std::vector<std::string> Parts = RecordOnParts(FRecordOn);
    for (size_t I = 0; I < Parts.size(); ++I) {
      ChildrenNamed(FRecordOnParent, Parts[I], FSubRecordNodes);
      if (I + 1 < Parts.size()) FRecordOnParent = FirstOf(FSubRecordNodes);
    }
  } catch (const std::exception& E) {
    FSubRecordNodes.clear();
    TLog::Global().Debug(std::string("XmlReader.LocateRecordOnContainer: ") + E.what());
    throw Exception(E.what());
  }
}

void TXmlReader::CountRows() {
  FRecordCount = FRecordNodes.empty() ? 1 : static_cast<int>(FRecordNodes.size());
  FSubRecordCount = FSubRecordNodes.empty() ? 1 : static_cast<int>(FSubRecordNodes.size());
  if (FRecordOn.empty()) {
    FRowCount = FRecordCount;
    return;
  }
  // Every record contributes its own number of record-on elements (at least one row), so records with
  // more of them than the first lose no rows. A record lacking the record-on path still makes the one
  // row whose reading reports that error.
  if (FRecordNodes.empty()) {
    FRowCount = FSubRecordCount;
    return;
  }
  std::vector<std::string> Parts = RecordOnParts(FRecordOn);
  int64_t Total = 0;
  std::vector<pugi::xml_node> Found;
  for (pugi::xml_node Record : FRecordNodes) {
    pugi::xml_node Parent = Record;
    int Count = 0;
    for (size_t I = 0; I < Parts.size(); ++I) {
      ChildrenNamed(Parent, Parts[I], Found);
      if (I + 1 < Parts.size()) {
        if (Found.empty()) break;
        Parent = Found.front();
      } else {
        Count = static_cast<int>(Found.size());
      }
    }
    Total += std::max(Count, 1);
  }
  FRowCount = static_cast<int>(std::min<int64_t>(Total, INT32_MAX));
}

// ----- column discovery

void TXmlReader::AddColumnName(const std::string& Name) {
  std::string Folded = TextUtil::FoldCase(Name);
  if (FFoldedColumnIndex.find(Folded) != FFoldedColumnIndex.end()) return;
  int Index = FColumnNames.Count();
  FColumnNames.Add(Name);
  FFoldedColumnIndex.emplace(std::move(Folded), Index);
  FExactColumnIndex[Name] = Index;
}

void TXmlReader::FetchColumnNames() {
  FRecordPredictions.clear();
  FSubRecordPredictions.clear();
  FColumnNames.Clear();
  FFoldedColumnIndex.clear();
  FExactColumnIndex.clear();
  FRecordOnCandidates.Clear();
  FRecordOnCandidates.Add("");
  if (!FRecordNodes.empty()) {
    size_t N = std::min<size_t>(FRecordNodes.size(), COLUMN_SAMPLE_RECORDS);
    for (size_t I = 0; I < N; ++I) FetchColumnNamesOnNode("", FRecordNodes[I], FSublevel);
  } else {
    FetchColumnNamesOnNode("", FContainer, FSublevel);
  }
  if (!FRecordOn.empty()) {
    if (!FSubRecordNodes.empty()) {
      size_t N = std::min<size_t>(FSubRecordNodes.size(), COLUMN_SAMPLE_RECORDS);
      for (size_t I = 0; I < N; ++I) FetchColumnNamesOnNode(FRecordOn, FSubRecordNodes[I], FSublevel);
    } else {
      FetchColumnNamesOnNode(FRecordOn, FCurrentRecord, FSublevel - 1);
    }
  }
  FRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
  FSubRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
}

void TXmlReader::FetchColumnNamesOnNode(const std::string& Prefix, pugi::xml_node Node, int Depth) {
  std::string P = Prefix.empty() ? std::string() : Prefix + "/";
  bool HasAttributes = static_cast<bool>(Node.first_attribute());
  pugi::xml_node LastChild;
  int E = CountElements(Node, LastChild);
  if (E == 0 && !HasAttributes) AddColumnName(P + Node.name());
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) AddColumnName(P + A.name());
  if (E == 0) return;

  pugi::xml_node First = FirstElement(Node);
  auto AddCandidate = [&](const char* Name) {
    std::string Candidate = P + Name;
    if (FRecordOnCandidates.IndexOf(Candidate) < 0) FRecordOnCandidates.Add(Candidate);
  };
  if (E >= RUN_WALK_THRESHOLD) {
    if (std::strcmp(NextElement(First).name(), First.name()) == 0) AddCandidate(First.name());
  } else if (E > 1) {
    // A list of same-named children, or a record that ends in a run of repeated children.
    pugi::xml_node BeforeLast = LastChild.previous_sibling();
    while (BeforeLast && !IsElement(BeforeLast)) BeforeLast = BeforeLast.previous_sibling();
    if (std::strcmp(First.name(), LastChild.name()) == 0) AddCandidate(First.name());
    else if (BeforeLast && std::strcmp(BeforeLast.name(), LastChild.name()) == 0) AddCandidate(LastChild.name());
  }
  WalkColumnChildren(Node, E, LastChild, P.empty(), [&](pugi::xml_node Child) {
    std::string Key = P + Child.name();
    if (!FirstElement(Child)) AddColumnName(Key);
    else if (Depth > 1) FetchColumnNamesOnNode(Key, Child, Depth - 1);
  });
}

std::vector<int> TXmlReader::FindRunStarts(pugi::xml_node Node, int E) {
  std::unordered_map<std::string_view, int> Counts;
  std::vector<pugi::xml_node> Children = ElementsOf(Node);
  for (pugi::xml_node C : Children) ++Counts[C.name()];
  std::vector<int> Starts;
  int Index = 0;
  while (Index < E - 1 && Index < static_cast<int>(Children.size())) {
    Starts.push_back(Index);
    Index += Counts[Children[static_cast<size_t>(Index)].name()];
  }
  return Starts;
}

// ----- values

int TXmlReader::ColumnIndexOf(std::string_view Key) {
  auto It = FExactColumnIndex.find(Key);
  if (It != FExactColumnIndex.end()) return It->second;
  auto F = FFoldedColumnIndex.find(TextUtil::FoldCase(Key));
  int Index = F == FFoldedColumnIndex.end() ? -1 : F->second;
  if (Index >= 0 || FExactColumnIndex.size() < MAX_REMEMBERED_SPELLINGS) FExactColumnIndex.emplace(std::string(Key), Index);
  return Index;
}

void TXmlReader::ClearValues(TValues& Values) {
  for (TValueSlot& S : Values) S.Set = false;
}

namespace {

bool IsTextNode(pugi::xml_node N) { return N.type() == pugi::node_pcdata || N.type() == pugi::node_cdata; }

}  // namespace

void TXmlReader::StoreText(TValues& Values, int Column, std::string_view Text, bool IsElementText) {
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  if (IsElementText) Text = TrimView(Text);
  if (Text.empty()) {
    Slot.Set = false;  // an empty value removes the entry
    return;
  }
  Slot.Set = true;
  if (!IsElementText || Text.find('\n') == std::string_view::npos) {
    Slot.View = Text;
    Slot.UsesOwned = false;
    return;
  }
  Slot.Owned.clear();
  size_t Start = 0;
  for (size_t P = Text.find('\n'); P != std::string_view::npos; P = Text.find('\n', Start)) {
    Slot.Owned.append(Text.substr(Start, P - Start));
    Slot.Owned.append("\r\n");
    Start = P + 1;
  }
  Slot.Owned.append(Text.substr(Start));
  Slot.UsesOwned = true;
}

void TXmlReader::StoreElementValue(TValues& Values, int Column, pugi::xml_node Node) {
  // Element text: the text stored in the element plus its text children (after a comment, say).
  pugi::xml_node C = Node.first_child();
  if (!C) {
    StoreText(Values, Column, Node.value(), true);
    return;
  }
  std::string Joined = Node.value();
  for (; C; C = C.next_sibling())
    if (IsTextNode(C)) Joined += C.value();
  StoreText(Values, Column, Joined, true);
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  if (Slot.Set && !Slot.UsesOwned) {
    Slot.Owned.assign(Slot.View);
    Slot.UsesOwned = true;
  }
}

int TXmlReader::KeyColumn(std::string& Path, const char* Name) {
  // Records of one file mostly repeat one shape: the key met at this step of the previous record is
  // tried first, which spares building and hashing the key.
  size_t Step = FPredictStep++;
  std::vector<TPrediction>& Predictions = *FPredictions;
  if (Step < Predictions.size()) {
    const TPrediction& P = Predictions[Step];
    if (P.Key.size() >= Path.size() && std::memcmp(P.Key.data(), Path.data(), Path.size()) == 0) {
      // The rest of the predicted key must equal Name up to Name's terminating zero.
      const char* K = P.Key.data() + Path.size();
      const char* KEnd = P.Key.data() + P.Key.size();
      const char* N = Name;
      while (K < KEnd && *N == *K) {
        ++K;
        ++N;
      }
      if (K == KEnd && *N == '\0') return P.Column;
    }
  } else {
    Predictions.resize(Step + 1);
  }
  TPrediction& P = Predictions[Step];
  P.Key.assign(Path);
  P.Key.append(Name);
  P.Column = ColumnIndexOf(P.Key);
  return P.Column;
}

void TXmlReader::FetchDataListOnNode(std::string& Path, pugi::xml_node Node, int Depth, TValues& Values) {
  // One pass gathers the child elements; the vector of this depth is reused from record to record.
  size_t Level = FFetchLevel++;
  if (Level == FChildBuffers.size()) FChildBuffers.emplace_back();
  std::vector<pugi::xml_node>& Children = FChildBuffers[Level];
  Children.clear();
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if (IsElement(C)) Children.push_back(C);
  int E = static_cast<int>(Children.size());

  if (E == 0) {
    int Column = KeyColumn(Path, Node.name());
    if (Column >= 0) StoreElementValue(Values, Column, Node);
  }
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) {
    int Column = KeyColumn(Path, A.name());
    if (Column >= 0) StoreText(Values, Column, A.value(), false);
  }
  auto Visit = [&](pugi::xml_node Child) {
    if (!FirstElement(Child)) {
      int Column = KeyColumn(Path, Child.name());
      if (Column >= 0) StoreElementValue(Values, Column, Child);
    } else if (Depth > 1) {
      size_t Len = Path.size();
      Path.append(Child.name());
      Path.push_back('/');
      FetchDataListOnNode(Path, Child, Depth - 1, Values);
      Path.resize(Len);
    }
  };
  if (E >= RUN_WALK_THRESHOLD) {
    for (int Index : FindRunStarts(Node, E)) Visit(Children[static_cast<size_t>(Index)]);
  } else if (E > 0) {
    // At the top of a record the walk ends after the first child named like the last child.
    bool TopLevel = Path.empty();
    const char* Last = Children.back().name();
    for (size_t I = 0; I < Children.size(); ++I) {
      if (TopLevel && I > 0 && SameName(Children[I - 1].name(), Last)) break;
      Visit(Children[I]);
    }
  }
  --FFetchLevel;
}

void TXmlReader::FetchRecordValues() {
  ClearValues(FRecordValues);
  FFetchLevel = 0;
  FKeyBuffer.clear();
  FPredictions = &FRecordPredictions;
  FPredictStep = 0;
  FetchDataListOnNode(FKeyBuffer, FCurrentRecord, FSublevel, FRecordValues);
  ++FRecordIndex;
}

void TXmlReader::FetchSubRecordValues() {
  if (FRecordOn.empty()) return;
  ClearValues(FSubRecordValues);
  // A record without any record-on element makes one row with the record's own values.
  if (static_cast<size_t>(FSubRecordIndex) < FSubRecordNodes.size()) {
    FKeyBuffer = FRecordOn + "/";
    FPredictions = &FSubRecordPredictions;
    FFetchLevel = 0;
    FPredictStep = 0;
    FetchDataListOnNode(FKeyBuffer, FSubRecordNodes[static_cast<size_t>(FSubRecordIndex)], FSublevel, FSubRecordValues);
  }
  ++FSubRecordIndex;
}

bool TXmlReader::RecordsLeft() const { return FRecordIndex <= FRecordCount; }

bool TXmlReader::SubRecordsLeft() const { return !FRecordOn.empty() && FSubRecordIndex < FSubRecordCount; }

bool TXmlReader::HasNext() const { return SubRecordsLeft() || RecordsLeft(); }

void TXmlReader::Next() {
  if (SubRecordsLeft()) {
    ++FRowIndex;
    NextSubRecord();
  } else if (RecordsLeft()) {
    ++FRowIndex;
    NextRecord();
    if (SubRecordsLeft()) NextSubRecord();
  }
}

void TXmlReader::NextSubRecord() {
  if (FSubRecordIndex < FSubRecordCount) FetchSubRecordValues();
  else ClearValues(FSubRecordValues);
}

void TXmlReader::NextRecord() {
  ClearValues(FRecordValues);
  if (FRecordIndex >= FRecordCount) return;
  SelectCurrentRecord();
  FetchRecordValues();
  if (!FRecordOn.empty()) {
    // Should the record lack its record-on path, the row fails and reading goes on with the next record.
    FSubRecordNodes.clear();
    FSubRecordCount = 1;
    FSubRecordIndex = 1;
    ClearValues(FSubRecordValues);
    LocateRecordOnContainer();
    FSubRecordCount = FSubRecordNodes.empty() ? 1 : static_cast<int>(FSubRecordNodes.size());
    FSubRecordIndex = 0;
  }
}

void TXmlReader::GotoIndex(int Index) {
  ClearValues(FRecordValues);
  ClearValues(FSubRecordValues);
  FRecordIndex = 0;
  FRowIndex = 0;
  FSubRecordIndex = 0;
  FSubRecordCount = 0;
  while (FRowIndex < Index && HasNext()) Next();
}

std::string TXmlReader::FieldValue(int Index) const {
  size_t I = static_cast<size_t>(Index);
  if (Index < 0 || I >= FRecordValues.size()) {
    if (Index >= 0 && Index < FColumnNames.Count()) return "";
    ListIndexError(Index);
  }
  const TValueSlot* Slot = nullptr;
  if (!FRecordOn.empty() && FSubRecordValues[I].Set) Slot = &FSubRecordValues[I];
  else if (FRecordValues[I].Set) Slot = &FRecordValues[I];
  if (!Slot) return std::string();
  return Slot->UsesOwned ? Slot->Owned : std::string(Slot->View);
}

bool TXmlReader::TryDataItem(const std::string& Path) {
  FDataItem = Path;
  Open();
  int N = FColumnNames.Count();
  Close();
  return N > 0;
}

void TXmlReader::ReadRootName() { FRootName = GetXmlRootName(FFileName); }

void TXmlReader::FetchChildNames() {
  FBrowseMode = true;
  FDocument = TXmlDocCache::GetDocument(FFileName);
  if (!FDocument->RootElement()) throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  LocateDataItemContainer();
  FChildNames.Clear();
  pugi::xml_node LastChild;
  int E = CountElements(FContainer, LastChild);
  if (E == 0) return;
  if (E >= RUN_WALK_THRESHOLD) {
    std::vector<pugi::xml_node> Children = ElementsOf(FContainer);
    for (int Index : FindRunStarts(FContainer, E)) FChildNames.Add(Children[static_cast<size_t>(Index)].name());
    return;
  }
  WalkColumnChildren(FContainer, E, LastChild, true, [&](pugi::xml_node Child) {
    if (FChildNames.IndexOf(Child.name()) < 0) FChildNames.Add(Child.name());
  });
}
