#include "source/XmlReader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/Log.h"
#include "source/FileDigest.h"
#include "source/XmlCheckBehind.h"
#include "source/XmlQuickCheck.h"
#include "source/XmlRecordReadAhead.h"
#include "source/XmlRecordScan.h"
#include "source/XmlRecordSplitter.h"
#include "source/XmlStream.h"
#include "source/XmlUnreadAttributes.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

//! Spellings of column keys remembered for the fast lookup; beyond this, misses are not remembered.
constexpr size_t MAX_REMEMBERED_SPELLINGS = 100000;

bool IsElement(pugi::xml_node N) { return N.type() == pugi::node_element; }

//! pugixml's node handle is one pointer, but each of its members is a call into the library: the
//! value walk, which runs for every record, tells an empty handle from the pointer itself.
class TNodeHandle : public pugi::xml_node {
public:
  explicit TNodeHandle(pugi::xml_node N) : pugi::xml_node(N) {}
  bool Empty() const { return _root == nullptr; }
};

inline bool NoNode(pugi::xml_node N) { return TNodeHandle(N).Empty(); }

//! An attribute's value is stored as it stands; an empty value removes the entry.
template <class TSlot>
inline void StoreAttribute(TSlot& Slot, const char* Value) {
  Slot.Set = *Value != '\0';
  if (Slot.Set) {
    Slot.View = Value;
    Slot.UsesOwned = false;
  }
}

//! The first element among C and its next siblings.
pugi::xml_node FirstElementFrom(pugi::xml_node C) {
  for (; !NoNode(C); C = C.next_sibling())
    if (IsElement(C)) return C;
  return {};
}

pugi::xml_node FirstElement(pugi::xml_node N) { return FirstElementFrom(N.first_child()); }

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

namespace {

//! Hands the element events of Record's tree, in document order, to Surveyor.
void ReplayElements(pugi::xml_node Record, TRepeatSurveyor& Surveyor) {
  pugi::xml_node N = Record;
  for (;;) {
    if (N.type() == pugi::node_element) {
      Surveyor.StartElement(N.name());
      if (pugi::xml_node Child = N.first_child()) {
        N = Child;
        continue;
      }
      Surveyor.EndElement();
    }
    // N is done: on to its next sibling, ending each element left on the way up.
    while (N != Record && !N.next_sibling()) {
      N = N.parent();
      Surveyor.EndElement();
    }
    if (N == Record) return;
    N = N.next_sibling();
  }
}

//! The repeated-children survey of a document whose elements are the path Names (the root first,
//! each the only element child of the one before) and, below its last, the Samples' records: their
//! events replayed, as a pass over the document would report them.
TRepeatSurvey SurveyPathAndRecords(const std::string& DataItem, int Sublevel, const std::vector<std::string>& Names,
                                   const pugi::xml_document& Samples) {
  TRepeatSurveyor Surveyor(DataItem, std::max(Sublevel, 1));
  for (const std::string& Name : Names) Surveyor.StartElement(Name);
  for (pugi::xml_node Record = Samples.first_child(); Record; Record = Record.next_sibling())
    ReplayElements(Record, Surveyor);
  for (size_t I = 0; I < Names.size(); ++I) Surveyor.EndElement();
  return Surveyor.Result();
}

//! The number of records the light scanner finds, or nothing when it cannot follow the text (an
//! internal DTD subset, or text that is not well-formed): the strict pass must then count them.
std::optional<int64_t> CountRecordsLightly(const std::string& FileName, const std::vector<std::string>& Steps,
                                           const std::string& RecordName, const std::atomic<bool>& Stop) {
  try {
    TXmlRecordSplitter Splitter(FileName, Steps, RecordName);
    return Splitter.CountRecords(&Stop);
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.CountRecordsLightly: ") + E.what());
    return std::nullopt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXmlReader

TXmlReader::TXmlReader() : FStop(&CmdLineStopFlag()) { FHasColumnNamesFlag = true; }

TXmlReader::~TXmlReader() = default;

int TXmlReader::RowIndex() const { return FRowIndex; }

void TXmlReader::SetSublevel(int Value) {
  if (Value > MAX_SUBLEVEL)
    throw EConvertError("Sublevel " + std::to_string(Value) + " is deeper than the " + std::to_string(MAX_SUBLEVEL) +
                        " levels the XML reader walks.");
  FSublevel = Value;
}

std::string TXmlReader::PositionText() const {
  // Asked for every row: written into a buffer on the stack, with no piece made on its own.
  char Text[32] = " Row ";
  const std::to_chars_result R = std::to_chars(Text + 5, Text + sizeof Text, FRowIndex + FRowNumberOffset);
  return std::string(Text, R.ptr);
}

int TXmlReader::RowCount() const { return FRowCount; }

bool TXmlReader::CheckPending() const { return FCheck && FCheck->Pending(); }

void TXmlReader::AwaitCheck() {
  if (!FCheck) return;
  try {
    FCheck->Await();
  } catch (...) {
    // The survey is not kept for a file found unreadable: the next Open starts over.
    FSurveyKey.clear();
    throw;
  }
}

void TXmlReader::Open() {
  FFirstOnly = FOpeningFirst;
  FOpeningFirst = false;
  if (FHeadBytes == 0 || !FStreaming) LogFileInfo();
  FRowIndex = 0;
  FRowNumberOffset = 1;
  FRecordOnCandidates.Clear();
  FChildNames.Clear();
  FBrowseMode = false;
  FStreamRecord = pugi::xml_node();
  FReadAhead.reset();
  FStreamBatch.reset();
  FStreamed = FStreaming;
  FNoRecords = false;
  FNoRecordsNote.clear();
  FReadToEnd = true;
  if (FStreamed) {
    FDocument.reset();
    SurveyStream();
    if (!FDeferredCheck) AwaitCheck();
  } else {
    FDocument = TXmlDocCache::GetDocument(FFileName);
    if (!FDocument->RootElement()) throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
    LocateDataItemContainer();
  }
  if (FNoRecords) {
    // The container is no record: a file without the record elements holds no row. The run's log
    // says so (it is the command line's logger that writes it).
    TLog::GetLogger("cmdline").Warn(FNoRecordsNote);
    FRecordCount = 0;
    FRecordIndex = 0;
    FRowCount = 0;
    FSubRecordCount = 0;
    FSubRecordIndex = 0;
    FCurrentRecord = pugi::xml_node();
    FSubRecordNodes.clear();
    FColumnsKey.clear();
    FColumnNames.Clear();
    FFoldedColumnIndex.clear();
    FExactColumnIndex.clear();
    FRecordOnCandidates.Add("");
    FRecordValues.clear();
    FSubRecordValues.clear();
    return;
  }
  FRecordCount = FRecordNodes.empty() ? 1 : static_cast<int>(FRecordNodes.size());
  FRecordIndex = 0;
  SelectCurrentRecord();
  LocateRecordOnContainer();
  CountRows();
  if (FRowCount > 0) {
    // The columns come from the survey's sample records: while the survey and the sublevel are
    // those they were found with, another Open of the file (a folder load opens each file for its
    // columns, for its sample and for the run) finds the same ones.
    std::string ColumnsKey = FStreamed ? FSurveyKey + '\n' + std::to_string(FSublevel) : std::string();
    if (ColumnsKey.empty() || ColumnsKey != FColumnsKey) {
      FColumnsKey.clear();
      FetchColumnNames();
      FColumnsKey = std::move(ColumnsKey);
      FColumnsRecordOnCandidates = FRecordOnCandidates;
    } else {
      FRecordOnCandidates = FColumnsRecordOnCandidates;
      ClearValues(FRecordValues);
      ClearValues(FSubRecordValues);
    }
    FetchRecordValues();
    FSubRecordIndex = 0;
    FetchSubRecordValues();
  }
}

void TXmlReader::OpenFirst(int Count) {
  (void)Count;
  const bool Deferred = FDeferredCheck;
  FDeferredCheck = true;
  FOpeningFirst = true;
  try {
    Open();
  } catch (...) {
    FDeferredCheck = Deferred;
    throw;
  }
  FDeferredCheck = Deferred;
}

std::string TXmlReader::SurveyKeyOf(const std::string& Stamp) const {
  std::string Key = Stamp + '\n' + FFileName + '\n' + FDataItem + '\n' + FRecordOn;
  if (FHeadBytes > 0) Key += "\nhead " + std::to_string(FHeadBytes) + " " + std::to_string(FHeadRecords);
  return Key;
}

std::string TXmlReader::SampleKey() const {
  // Only a survey kept for the file as it stands, with these settings, can tell: the first rows
  // come from its sample records.
  if (!FStreaming || FSurveyKey.empty() || !FSampleDoc || SurveyKeyOf(FSurveyStamp) != FSurveyKey) return "";
  const std::string Stamp = LookAtFile();
  if (Stamp.empty() || Stamp != FSurveyStamp) return "";
  return FSurveyKey + '\n' + std::to_string(FSublevel) + (FFileNameAsColumn ? " f" : " -") + (FWithoutExt ? 'x' : '-');
}

void TXmlReader::Close() {
  // The reading pass and its record are let go; the survey stays for the next Open of the same file.
  FStreamRecord = pugi::xml_node();
  FReadAhead.reset();
  FStreamBatch.reset();
}

void TXmlReader::ParseDataItem(std::vector<std::string>& Steps, std::string& RecordName) {
  Steps.clear();
  RecordName.clear();
  if (FDataItem.empty()) {
    FValueNodeText = "<>";
  } else if (FDataItem.find('|') != std::string::npos) {
    std::vector<std::string> Parts = TextUtil::Split(TextUtil::Trim(FDataItem), "|");
    int Count = static_cast<int>(Parts.size()) - (FBrowseMode ? 1 : 2);
    for (int I = 1; I <= Count; ++I) Steps.push_back(TagName(Parts[static_cast<size_t>(I)]));
    if (!FBrowseMode) {
      FValueNodeText = Parts.back();
      const std::string& Last = Parts.back();
      bool Tagged = Last.find('<') != std::string::npos && Last.find('>') != std::string::npos;
      RecordName = Tagged ? TagName(Last) : Last;
    }
  } else {
    FValueNodeText = FDataItem;
  }
}

void TXmlReader::LocateDataItemContainer() {
  TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + FDataItem);
  try {
    std::vector<std::string> Steps;
    std::string RecordName;
    ParseDataItem(Steps, RecordName);
    FRecordNodes.clear();
    FContainer = FDocument->RootElement();
    for (const std::string& Step : Steps) {
      ChildrenNamed(FContainer, Step, FRecordNodes);
      if (FRecordNodes.empty()) throw EXmlPathMissing("List index out of bounds (0)");
      FContainer = FRecordNodes.front();
    }
    ChildrenNamed(FContainer, RecordName, FRecordNodes);
    FNoRecords = !RecordName.empty() && FRecordNodes.empty();
    if (FNoRecords) FNoRecordsNote = NoRecordsNote(RecordName, FContainer.name());
  } catch (const EXmlPathMissing& E) {
    TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + E.Message());
    throw;
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.LocateDataItemContainer: ") + E.what());
    throw Exception(E.what());
  }
}

std::string TXmlReader::NoRecordsNote(const std::string& RecordName, const std::string& ContainerName) const {
  return "File \"" + FFileName + "\" holds no record: the data item path \"" + TextUtil::MessageValue(FDataItem) +
         "\" finds no <" + TextUtil::MessageValue(RecordName) + "> element below <" +
         TextUtil::MessageValue(ContainerName) + ">.";
}

namespace {
std::vector<std::string> RecordOnParts(const std::string& RecordOn);
int SubRecordCountOf(pugi::xml_node Record, const std::vector<std::string>& Parts, std::vector<pugi::xml_node>& Found);
}  // namespace

void TXmlReader::SurveyStream() {
  TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + FDataItem);
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  uintmax_t Size = 0;
  const std::string Stamp = LookAtFile(&Size);
  const std::string Key = SurveyKeyOf(Stamp);
  const bool Head = FHeadBytes > 0;
  if (Key != FSurveyKey || !FSampleDoc || (FDigestWanted && !Head && FSurveyDigest.empty())) {
    // The passes of the survey that read the whole file leave its digest here.
    std::optional<TFileDigestScope> Digest;
    if (FDigestWanted && !Head) Digest.emplace(FFileName);
    FSurveyKey.clear();
    FSurveyDigest.clear();
    FColumnsKey.clear();
    FCheck.reset();
    FSurveyRepeats.reset();
    FSurveyStart.reset();
    auto Samples = std::make_unique<pugi::xml_document>();
    pugi::xml_document Scratch;
    std::vector<std::string> Parts = FRecordOn.empty() ? std::vector<std::string>() : RecordOnParts(FRecordOn);
    std::vector<pugi::xml_node> Found;
    // The light scanner gets one try (it cannot follow every text), for a file the quick check
    // leaves undecided; a small file is checked and counted by this pass alone, which costs less
    // than counting it again and checking it behind.
    const bool SizeKnown = !Stamp.empty();
    bool LightCountTried = SizeKnown && Size < FDeferredCheckMinBytes;
    std::optional<TRepeatSurvey> Repeats;
    int64_t Records = 0;
    int64_t Rows = 0;
    bool NoRoot = false;
    bool ToEnd = true;
    std::string ContainerName;
    // In head mode the records shown are kept as well; a path without a record name finds no
    // record, which would take a pass over the whole file to learn.
    const int Keep = Head ? std::max(FHeadRecords, COLUMN_SAMPLE_RECORDS) : COLUMN_SAMPLE_RECORDS;
    const bool ScanRecords = !(Head && RecordName.empty());
    std::shared_ptr<const TXmlTextStart> Start;
    bool Quick = false;
    if (!Head && Parts.empty() && !RecordName.empty()) {
      // What the quick check leaves undecided the strict pass below judges, here or behind the
      // reading.
      Quick = SurveyQuickly(Steps, RecordName, SizeKnown ? std::optional<uintmax_t>(Size) : std::nullopt, *Samples,
                            Records, Repeats, Start);
    }
    // A pass that ended on the stop answers nothing: the survey ends here, kept for nobody.
    const auto StopHere = [&] {
      if (FStop->load(std::memory_order_relaxed)) throw Exception("The check of \"" + FFileName + "\" was stopped");
    };
    StopHere();
    if (!Quick) {
      try {
        TXmlRecordScan Scan(FFileName, Steps, RecordName);
        while (ScanRecords) {
          StopHere();
          // The first records are kept for column discovery; later ones are built only to count
          // their record-on elements.
          bool Sample = Records < Keep;
          if (!Sample && Head && Scan.Offset() > static_cast<uint64_t>(FHeadBytes)) {
            ToEnd = false;
            break;
          }
          if (!Sample && FDeferredCheck && Parts.empty() && !LightCountTried && !Head) {
            LightCountTried = true;
            // The samples are in, from a text the quick check has left undecided: the light scanner
            // counts the records while the strict pass starts over on a thread of its own, to go on
            // behind the reading.
            auto Check = std::make_unique<TXmlCheckBehind>(FFileName, Steps, RecordName, Stamp);
            std::optional<int64_t> Counted = CountRecordsLightly(FFileName, Steps, RecordName, *FStop);
            StopHere();  // a stopped count answers the records found so far
            if (Counted) {
              Records = *Counted;
              Check->Expect(Records);
              FCheck = std::move(Check);
              break;
            }
          }
          if (!Sample && !Parts.empty()) Scratch.reset();
          pugi::xml_node Into = Sample         ? pugi::xml_node(*Samples)
                                : Parts.empty() ? pugi::xml_node()
                                                : pugi::xml_node(Scratch);
          if (!Scan.NextRecord(Into)) {
            // The document ended within the sample records. When its only other elements are the
            // path down to them, the samples replay its elements for the repeated-children survey of
            // the source's options (which would read the file again).
            std::vector<std::string> Names;
            if (Sample && !Head && Parts.empty() && !RecordName.empty() &&
                Scan.OuterElements() == static_cast<int64_t>(Steps.size()) + 1 + Records) {
              Names.reserve(Steps.size() + 1);
              Names.push_back(Scan.RootName());
              Names.insert(Names.end(), Steps.begin(), Steps.end());
              Repeats = SurveyPathAndRecords(FDataItem, FSublevel, Names, *Samples);
            }
            break;
          }
          ++Records;
          if (!Parts.empty()) Rows += std::max(SubRecordCountOf(Into.last_child(), Parts, Found), 1);
        }
        ContainerName = Scan.ContainerName();
        if (Records == 0 && RecordName.empty()) {
          // A path that names no record element reads the container itself as the one record.
          TXmlRecordScan ContainerScan(FFileName, Steps, RecordName);
          ContainerScan.BuildContainer(*Samples, static_cast<uint64_t>(FHeadBytes));
          ToEnd = !ContainerScan.Cut();
        }
      } catch (const EXmlNoRootElement&) {
        NoRoot = true;
      } catch (const EXmlPathMissing& E) {
        TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + E.Message());
        throw;
      }
    }
    if (NoRoot || (!Samples->first_child() && RecordName.empty()))
      throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
    FSurveyRecords = static_cast<int>(std::min<int64_t>(Records, INT32_MAX));
    FSurveyRows = Rows;
    FSurveyToEnd = ToEnd;
    FSampleDoc = std::move(Samples);
    FSurveyKey = Key;
    FSurveyStamp = Stamp;
    if (Digest) FSurveyDigest = Digest->Hex();
    FSurveyContainerName = ContainerName;
    FSurveyRepeats = std::move(Repeats);
    FSurveyStart = std::move(Start);
    FSurveyRepeatsItem = FDataItem;
    FSurveyRepeatsSublevel = std::max(FSublevel, 1);
  }
  FReadToEnd = FSurveyToEnd;
  FRecordNodes.clear();
  FNoRecords = FSurveyRecords == 0 && !RecordName.empty();
  if (FNoRecords) FNoRecordsNote = NoRecordsNote(RecordName, FSurveyContainerName);
  if (FSurveyRecords == 0) {
    FContainer = FSampleDoc->first_child();
  } else {
    FContainer = pugi::xml_node();
    for (pugi::xml_node N = FSampleDoc->first_child(); N; N = N.next_sibling()) FRecordNodes.push_back(N);
  }
}

bool TXmlReader::SurveyQuickly(const std::vector<std::string>& Steps, const std::string& RecordName,
                               std::optional<uintmax_t> Size, pugi::xml_document& Samples, int64_t& Records,
                               std::optional<TRepeatSurvey>& Repeats, std::shared_ptr<const TXmlTextStart>& Start) {
  // A small file is read once: the check, the samples and the reading pass share its text.
  std::shared_ptr<const TXmlFileText> Whole;
  if (Size && *Size <= KEEP_TEXT_MAX_BYTES) {
    try {
      Whole = std::make_shared<const TXmlFileText>(FFileName);
    } catch (const std::exception& E) {
      // The strict pass reads the file and names what is wrong with it.
      TLog::Global().Debug(std::string("XmlReader.SurveyQuickly: ") + E.what());
      return false;
    }
  }
  // The quick check counts the records of the whole text, checking it; the repeated-children survey
  // of the source's options goes along (its own pass would read the file again).
  TRepeatSurveyor Surveyor(FDataItem, std::max(FSublevel, 1));
  TSurveyorEvents Events(Surveyor);
  const std::optional<int64_t> Counted =
      Whole ? TXmlQuickCheck::CountRecords(Whole->View(), Steps, RecordName, FStop, &Events)
            : TXmlQuickCheck::CountRecords(FFileName, Steps, RecordName, FStop, &Events);
  // Without records, the strict pass finds the container that says so.
  if (!Counted || *Counted == 0) return false;
  // The text is well-formed: the sample records come from the reading pass's parser, as every
  // later record does.
  const size_t Want = static_cast<size_t>(std::min<int64_t>(*Counted, COLUMN_SAMPLE_RECORDS));
  std::optional<TXmlRecordSplitter::TPlace> Place;
  try {
    // Without blank text that makes no value, as the reading pass parses its records.
    TXmlRecordSplitter Splitter(FFileName, Whole, Steps, RecordName, nullptr, false);
    if (Splitter.NextRecords(Samples, Want) != Want) {
      // Fewer than counted: the file changed after the check (it is read again).
      Samples.reset();
      return false;
    }
    Place = Splitter.Place();
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.SurveyQuickly: ") + E.what());
    Samples.reset();
    return false;
  }
  Records = *Counted;
  Repeats = Surveyor.Result();
  if (Whole && Place)
    Start = std::make_shared<const TXmlTextStart>(
        TXmlTextStart{std::move(Whole), std::move(*Place), static_cast<int>(Want)});
  return true;
}

pugi::xml_node TXmlReader::StreamRecord() {
  size_t Samples = FRecordNodes.size();
  // A head read keeps the records it shows: no reading pass for them.
  if (FHeadBytes > 0 && static_cast<size_t>(FRecordIndex) < Samples) return FRecordNodes[static_cast<size_t>(FRecordIndex)];
  // The reading pass starts with the first row, so that it is ahead when the samples run out; going
  // back starts it again. After OpenFirst it starts only when a record past the samples is read:
  // the first rows are mostly all that is read then, and the pass would read far ahead of them.
  const bool Needed = !FFirstOnly || static_cast<size_t>(FRecordIndex) >= Samples;
  if (static_cast<size_t>(FSurveyRecords) > Samples && Needed &&
      (!FReadAhead || (FScanIndex > FRecordIndex && FScanIndex > FScanStart))) {
    FStreamRecord = pugi::xml_node();
    FReadAhead.reset();
    std::vector<std::string> Steps;
    std::string RecordName;
    ParseDataItem(Steps, RecordName);
    // The text the survey checked is read while the file still bears the stamp it had then, from
    // the end of the sample records on; a file that changed since is read as it stands. Its record
    // trees, as the sample records', hold no blank text that makes no value.
    std::shared_ptr<const TXmlTextStart> Start;
    if (FSurveyStart && FileStamp(FFileName) == FSurveyStamp) Start = FSurveyStart;
    FScanIndex = FScanStart = Start ? Start->Records : 0;
    FReadAhead = std::make_unique<TXmlRecordReadAhead>(FFileName, std::move(Steps), std::move(RecordName),
                                                       FSurveyRecords, std::move(Start), false);
  }
  if (static_cast<size_t>(FRecordIndex) < Samples) return FRecordNodes[static_cast<size_t>(FRecordIndex)];
  while (FScanIndex <= FRecordIndex) {
    pugi::xml_node Next = FStreamRecord ? FStreamRecord.next_sibling() : pugi::xml_node();
    if (!Next) {
      // The batch held stays until the next one has come: what was read from it stays readable
      // should the reading pass fail.
      // The reading pass follows a text the survey has checked (or that the check behind it
      // checks): failing, or ending before the records counted, it has met a file that changed.
      // Whatever it met, no later record can be trusted.
      std::unique_ptr<pugi::xml_document> Batch;
      try {
        Batch = FReadAhead->NextBatch();
      } catch (const Exception& E) {
        throw ESourceChanged(FileStamp(FFileName) != FSurveyStamp ? ChangedMessage(FFileName) : E.Message());
      }
      if (!Batch) throw ESourceChanged(ChangedMessage(FFileName));
      if (FStreamBatch) FReadAhead->Recycle(std::move(FStreamBatch));
      FStreamBatch = std::move(Batch);
      Next = FStreamBatch->first_child();
    }
    FStreamRecord = Next;
    ++FScanIndex;
  }
  return FStreamRecord;
}

void TXmlReader::SelectCurrentRecord() {
  if (FRecordNodes.empty()) FCurrentRecord = FContainer;
  else if (FStreamed) FCurrentRecord = StreamRecord();
  else FCurrentRecord = FRecordNodes[static_cast<size_t>(FRecordIndex)];
}

namespace {
std::vector<std::string> RecordOnParts(const std::string& RecordOn) {
  bool BySlash = RecordOn.find('/') != std::string::npos || RecordOn.find('.') == std::string::npos;
  return TextUtil::Split(RecordOn, BySlash ? "/" : ".");
}

//! Number of record-on elements of Record (0 when a part before the last names nothing).
int SubRecordCountOf(pugi::xml_node Record, const std::vector<std::string>& Parts, std::vector<pugi::xml_node>& Found) {
  pugi::xml_node Parent = Record;
  for (size_t I = 0; I < Parts.size(); ++I) {
    ChildrenNamed(Parent, Parts[I], Found);
    if (I + 1 == Parts.size()) return static_cast<int>(Found.size());
    if (Found.empty()) return 0;
    Parent = Found.front();
  }
  return 0;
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
  bool Surveyed = FStreamed && !FRecordNodes.empty();
  FRecordCount = FRecordNodes.empty() ? 1 : Surveyed ? FSurveyRecords : static_cast<int>(FRecordNodes.size());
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
  if (Surveyed) {
    FRowCount = static_cast<int>(std::min<int64_t>(FSurveyRows, INT32_MAX));
    return;
  }
  std::vector<std::string> Parts = RecordOnParts(FRecordOn);
  int64_t Total = 0;
  std::vector<pugi::xml_node> Found;
  for (pugi::xml_node Record : FRecordNodes) Total += std::max(SubRecordCountOf(Record, Parts, Found), 1);
  FRowCount = static_cast<int>(std::min<int64_t>(Total, INT32_MAX));
}

// ----- column discovery

void TXmlReader::AddColumnName(const std::string& Name) {
  // A spelling met before names a column already: the sample records mostly repeat their names.
  auto Known = FExactColumnIndex.find(Name);
  if (Known != FExactColumnIndex.end() && Known->second >= 0) return;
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
  if (FTextAttributeColumns) {
    // After every other column, so that the columns of the usual rules keep their places.
    std::vector<std::string> Unread;
    if (!FRecordNodes.empty()) {
      const size_t N = std::min<size_t>(FRecordNodes.size(), COLUMN_SAMPLE_RECORDS);
      for (size_t I = 0; I < N; ++I) AddUnreadAttributes(FRecordNodes[I], FSublevel, Unread);
    } else {
      AddUnreadAttributes(FContainer, FSublevel, Unread);
    }
    for (std::string& Name : Unread) {
      Name[Name.rfind('@')] = '/';
      if (FColumnNames.IndexOf(Name) < 0) AddColumnName(Name);
    }
  }
  FRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
  FSubRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
}

namespace {
//! Counts the levels of a walk's recursion; raises when it would go deeper than MAX_WALK_LEVELS.
class TWalkLevel {
public:
  explicit TWalkLevel(int& Level) : FLevel(Level) {
    if (++FLevel > TXmlReader::MAX_WALK_LEVELS) {
      --FLevel;
      throw Exception("Elements are nested more than " + std::to_string(TXmlReader::MAX_WALK_LEVELS) +
                      " levels deep below a record");
    }
  }
  TWalkLevel(const TWalkLevel&) = delete;
  TWalkLevel& operator=(const TWalkLevel&) = delete;
  ~TWalkLevel() { --FLevel; }

private:
  int& FLevel;
};
}  // namespace

void TXmlReader::FetchColumnNamesOnNode(const std::string& Prefix, pugi::xml_node Node, int Depth) {
  TWalkLevel Guard(FWalkLevel);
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

bool IsTextNode(pugi::xml_node N) {
  const pugi::xml_node_type Type = N.type();
  return Type == pugi::node_pcdata || Type == pugi::node_cdata;
}

}  // namespace

namespace {

//! An element's text without the blanks around it, and whether a line feed is left inside it.
struct TTrimmedText {
  std::string_view Text;
  bool HasLineFeed = false;
};

[[gnu::always_inline]] inline TTrimmedText TrimmedText(const char* S) {
  const size_t Size = std::strlen(S);
  size_t Begin = 0, End = Size;
  while (Begin < End && static_cast<unsigned char>(S[Begin]) <= 32) ++Begin;
  while (End > Begin && static_cast<unsigned char>(S[End - 1]) <= 32) --End;
  const std::string_view Text(S + Begin, End - Begin);
  return {Text, !Text.empty() && std::memchr(Text.data(), '\n', Text.size()) != nullptr};
}

//! True when the first and the last sizeof(TWord) of the N bytes at A and at B are the same (all of
//! them when N is at most twice that size; N is at least that size).
template <class TWord>
inline bool SameEnds(const char* A, const char* B, size_t N) {
  TWord A1, B1, A2, B2;
  std::memcpy(&A1, A, sizeof(TWord));
  std::memcpy(&B1, B, sizeof(TWord));
  std::memcpy(&A2, A + N - sizeof(TWord), sizeof(TWord));
  std::memcpy(&B2, B + N - sizeof(TWord), sizeof(TWord));
  return A1 == B1 && A2 == B2;
}

//! True when the N bytes at A and at B are the same; for the short texts of names, without a call.
[[gnu::always_inline]] inline bool SameBytes(const char* A, const char* B, size_t N) {
  if (N > 16) return std::memcmp(A, B, N) == 0;
  if (N >= 8) return SameEnds<uint64_t>(A, B, N);
  if (N >= 4) return SameEnds<uint32_t>(A, B, N);
  for (size_t I = 0; I < N; ++I)
    if (A[I] != B[I]) return false;
  return true;
}

//! True when the zero-terminated Name is the text from Text to End (which holds no zero byte); looks
//! at no byte of Name past its end, so that its length need not be measured first.
[[gnu::always_inline]] inline bool NameIs(const char* Name, const char* Text, const char* End) {
  for (; Text != End; ++Text, ++Name)
    if (*Name != *Text) return false;
  return *Name == '\0';
}

//! Text with every line feed written as CR LF.
void AssignCrLf(std::string& Out, std::string_view Text) {
  Out.clear();
  size_t Start = 0;
  for (size_t P = Text.find('\n'); P != std::string_view::npos; P = Text.find('\n', Start)) {
    Out.append(Text.substr(Start, P - Start));
    Out.append("\r\n");
    Start = P + 1;
  }
  Out.append(Text.substr(Start));
}

}  // namespace

void TXmlReader::StoreText(TValues& Values, int Column, std::string_view Text, bool IsElementText) {
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  if (IsElementText) Text = TextUtil::TrimView(Text);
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
  AssignCrLf(Slot.Owned, Text);
  Slot.UsesOwned = true;
}

[[gnu::always_inline]] inline void TXmlReader::StoreElementText(TValues& Values, int Column, const char* Text) {
  // StoreText of an element's text, from its zero-terminated text.
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  const TTrimmedText T = TrimmedText(Text);
  if (T.Text.empty()) {
    Slot.Set = false;  // an empty value removes the entry
    return;
  }
  Slot.Set = true;
  if (!T.HasLineFeed) {
    Slot.View = T.Text;
    Slot.UsesOwned = false;
    return;
  }
  AssignCrLf(Slot.Owned, T.Text);
  Slot.UsesOwned = true;
}

void TXmlReader::StoreElementValue(TValues& Values, int Column, pugi::xml_node Node, pugi::xml_node C) {
  // Element text: the text stored in the element plus its text children (after a comment, say).
  const char* Own = Node.value();
  if (NoNode(C)) {
    StoreElementText(Values, Column, Own);
    return;
  }
  if (!*Own && NoNode(C.next_sibling()) && IsTextNode(C)) {
    // One text child, read where it stands.
    StoreElementText(Values, Column, C.value());
    return;
  }
  FJoinBuffer.assign(Own);
  for (; C; C = C.next_sibling())
    if (IsTextNode(C)) FJoinBuffer += C.value();
  StoreText(Values, Column, FJoinBuffer, true);
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  if (Slot.Set && !Slot.UsesOwned) {
    Slot.Owned.assign(Slot.View);
    Slot.UsesOwned = true;
  }
}

// Inline: the walk calls it for every value, and its usual answer takes a few instructions.
[[gnu::always_inline]] inline int TXmlReader::KeyColumn(std::string& Path, const char* Name) {
  // Records of one file mostly repeat one shape: the key met at this step of the previous record is
  // tried first, which spares building and hashing the key.
  const size_t Step = FPredictStep++;
  const std::vector<TPrediction>& Predictions = *FPredictions;
  if (Step < Predictions.size()) {
    const TPrediction& P = Predictions[Step];
    const size_t PathSize = Path.size();
    if (P.Key.size() >= PathSize && SameBytes(P.Key.data(), Path.data(), PathSize) &&
        NameIs(Name, P.Key.data() + PathSize, P.Key.data() + P.Key.size()))
      return P.Column;
  }
  return NewKeyColumn(Step, Path, Name, std::strlen(Name));
}

int TXmlReader::NewKeyColumn(size_t Step, const std::string& Path, const char* Name, size_t NameSize) {
  std::vector<TPrediction>& Predictions = *FPredictions;
  if (Step >= Predictions.size()) Predictions.resize(Step + 1);
  TPrediction& P = Predictions[Step];
  P.Key.assign(Path);
  P.Key.append(Name, NameSize);
  P.Column = ColumnIndexOf(P.Key);
  return P.Column;
}

void TXmlReader::StoreTextAttributes(const std::string& Path, pugi::xml_node Element, TValues& Values) {
  for (pugi::xml_attribute A = Element.first_attribute(); A; A = A.next_attribute()) {
    FAttributeKey.assign(Path);
    FAttributeKey.append(Element.name());
    FAttributeKey.push_back('/');
    FAttributeKey.append(A.name());
    const int Column = ColumnIndexOf(FAttributeKey);
    if (Column >= 0) StoreAttribute(Values[static_cast<size_t>(Column)], A.value());
  }
}

void TXmlReader::FetchDataListOnNode(std::string& Path, pugi::xml_node Node, int Depth, TValues& Values) {
  TWalkLevel Guard(FWalkLevel);
  // One pass gathers the child elements; the vector of this depth is reused from record to record.
  size_t Level = FFetchLevel++;
  if (Level == FChildBuffers.size()) FChildBuffers.emplace_back();
  std::vector<pugi::xml_node>& Children = FChildBuffers[Level];
  Children.clear();
  const pugi::xml_node FirstChild = Node.first_child();
  for (pugi::xml_node C = FirstChild; !NoNode(C); C = C.next_sibling())
    if (IsElement(C)) Children.push_back(C);
  int E = static_cast<int>(Children.size());

  if (E == 0) {
    int Column = KeyColumn(Path, Node.name());
    if (Column >= 0) StoreElementValue(Values, Column, Node, FirstChild);
  }
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) {
    int Column = KeyColumn(Path, A.name());
    if (Column >= 0) StoreAttribute(Values[static_cast<size_t>(Column)], A.value());
  }
  auto Visit = [&](pugi::xml_node Child, const char* Name) __attribute__((always_inline)) {
    const pugi::xml_node First = Child.first_child();
    if (NoNode(First)) {
      // The usual value: an element with one run of text, kept as its own value.
      int Column = KeyColumn(Path, Name);
      if (Column >= 0) StoreElementText(Values, Column, Child.value());
      if (FTextAttributeColumns) StoreTextAttributes(Path, Child, Values);
    } else if (NoNode(FirstElementFrom(First))) {
      int Column = KeyColumn(Path, Name);
      if (Column >= 0) StoreElementValue(Values, Column, Child, First);
      if (FTextAttributeColumns) StoreTextAttributes(Path, Child, Values);
    } else if (Depth > 1) {
      size_t Len = Path.size();
      Path.append(Name);
      Path.push_back('/');
      FetchDataListOnNode(Path, Child, Depth - 1, Values);
      Path.resize(Len);
    }
  };
  if (E >= RUN_WALK_THRESHOLD) {
    for (int Index : FindRunStarts(Node, E)) Visit(Children[static_cast<size_t>(Index)], Children[static_cast<size_t>(Index)].name());
  } else if (E > 0) {
    // At the top of a record the walk ends after the first child named like the last child.
    bool TopLevel = Path.empty();
    const char* Last = Children.back().name();
    const char* Previous = nullptr;
    for (size_t I = 0; I < Children.size(); ++I) {
      if (TopLevel && Previous && SameName(Previous, Last)) break;
      const char* Name = Children[I].name();
      Visit(Children[I], Name);
      Previous = Name;
    }
  }
  --FFetchLevel;
}

void TXmlReader::FetchRecordValues() {
  // The record's values start cleared: both callers clear them first (NextRecord before it selects
  // the record, so that a record that cannot be read leaves none behind).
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

void TXmlReader::CheckUnchanged() const {
  if (!FStreamed || FHeadBytes > 0 || FSurveyStamp.empty()) return;
  if (FileStamp(FFileName) != FSurveyStamp) throw ESourceChanged(ChangedMessage(FFileName));
}

bool TXmlReader::RecordsLeft() const { return FRecordCount > 0 && FRecordIndex <= FRecordCount; }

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
  FRowNumberOffset = 0;
  FSubRecordIndex = 0;
  FSubRecordCount = 0;
  while (FRowIndex < Index && HasNext()) Next();
}

[[gnu::always_inline]] inline std::string_view TXmlReader::FieldText(int Index) const {
  size_t I = static_cast<size_t>(Index);
  if (Index < 0 || I >= FRecordValues.size()) {
    if (Index >= 0 && Index < FColumnNames.Count()) return {};
    ListIndexError(Index);
  }
  const TValueSlot* Slot = nullptr;
  if (!FRecordOn.empty() && FSubRecordValues[I].Set) Slot = &FSubRecordValues[I];
  else if (FRecordValues[I].Set) Slot = &FRecordValues[I];
  if (!Slot) return {};
  return Slot->UsesOwned ? std::string_view(Slot->Owned) : Slot->View;
}

std::string TXmlReader::FieldValue(int Index) const { return std::string(FieldText(Index)); }

void TXmlReader::ReadFilteredValue(int Index, std::string& Out) const {
  // The filtered value of this reader is its value: the file's own columns, then the file name.
  if (Index == FColumnNames.Count() && FFileNameAsColumn) {
    Out = Value(Index);
    return;
  }
  // Appended to the emptied string: it keeps its memory, and the copy takes no general replace.
  const std::string_view Text = FieldText(Index);
  Out.clear();
  Out.append(Text.data(), Text.size());
}

bool TXmlReader::TryDataItem(const std::string& Path) {
  FDataItem = Path;
  Open();
  int N = FColumnNames.Count();
  Close();
  return N > 0;
}

std::optional<TRepeatSurvey> TXmlReader::RepeatSurvey(const std::string& FileName, const std::string& DataItem,
                                                      int Sublevel) const {
  if (!FSurveyRepeats || FSurveyKey.empty() || FileName != FFileName || DataItem != FSurveyRepeatsItem ||
      std::max(Sublevel, 1) != FSurveyRepeatsSublevel || LookAtFile() != FSurveyStamp)
    return std::nullopt;
  return FSurveyRepeats;
}

void TXmlReader::ReadRootName() { FRootName = GetXmlRootName(FFileName); }

void TXmlReader::SetHeadLimit(int64_t Bytes, int Records) {
  FHeadBytes = std::max<int64_t>(Bytes, 0);
  FHeadRecords = std::max(Records, 0);
}

std::optional<int64_t> TXmlReader::CheckAndCountRecords(const std::atomic<bool>& Stop) {
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  if (!RecordName.empty()) {
    std::optional<int64_t> Counted = TXmlQuickCheck::CountRecords(FFileName, Steps, RecordName, &Stop);
    if (Counted) return Counted;
  }
  if (Stop.load()) return std::nullopt;
  // The strict parser judges what the quick check left undecided, and names what is wrong.
  TXmlRecordScan Scan(FFileName, Steps, RecordName);
  const int64_t Found = Scan.CountRecords(Stop);
  if (Stop.load()) return std::nullopt;
  return RecordName.empty() ? 1 : Found;
}

std::optional<int64_t> TXmlReader::CountAllRows(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone) {
  FBrowseMode = false;
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  std::vector<std::string> Parts = FRecordOn.empty() ? std::vector<std::string>() : RecordOnParts(FRecordOn);
  if (RecordName.empty() && Parts.empty()) return 1;
  try {
    if (RecordName.empty()) {
      // The container is the one record: its record-on elements, found as the records of a path
      // that goes on through the record-on path's steps.
      Steps.insert(Steps.end(), Parts.begin(), Parts.end() - 1);
      TXmlRecordScan Scan(FFileName, Steps, Parts.back());
      const int64_t Found = Scan.CountRecords(Stop, BytesDone);
      if (Stop.load()) return std::nullopt;
      return std::max<int64_t>(Found, 1);
    }
    if (Parts.empty()) {
      try {
        TXmlRecordSplitter Splitter(FFileName, Steps, RecordName);
        const int64_t Found = Splitter.CountRecords(&Stop, BytesDone, true);
        if (Stop.load()) return std::nullopt;
        return Found;
      } catch (const std::exception& E) {
        // The light scanner cannot follow this text (an internal DTD subset, or text that is not
        // well-formed): the strict parser counts, and names what is wrong.
        TLog::Global().Debug(std::string("XmlReader.CountAllRows: ") + E.what());
      }
      TXmlRecordScan Scan(FFileName, Steps, RecordName);
      const int64_t Found = Scan.CountRecords(Stop, BytesDone);
      if (Stop.load()) return std::nullopt;
      return Found;
    }
    // Each record on its own, to count its record-on elements (at least one row a record).
    TXmlRecordScan Scan(FFileName, Steps, RecordName);
    pugi::xml_document Record;
    std::vector<pugi::xml_node> Found;
    int64_t Rows = 0;
    for (int64_t Records = 1;; ++Records) {
      Record.reset();
      if (!Scan.NextRecord(Record)) break;
      Rows += std::max(SubRecordCountOf(Record.first_child(), Parts, Found), 1);
      if (Records % 1024 != 0) continue;
      if (BytesDone) BytesDone->store(Scan.BytesRead(), std::memory_order_relaxed);
      if (Stop.load(std::memory_order_relaxed)) return std::nullopt;
    }
    return Rows;
  } catch (const EXmlNoRootElement&) {
    throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  } catch (const EXmlPathMissing&) {
    throw;
  }
}

void TXmlReader::FetchChildNames() {
  FBrowseMode = true;
  FChildNames.Clear();
  FReadToEnd = true;
  if (FStreaming) {
    FetchChildNamesStreaming();
    return;
  }
  FDocument = TXmlDocCache::GetDocument(FFileName);
  if (!FDocument->RootElement()) throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  LocateDataItemContainer();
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

void TXmlReader::FetchChildNamesStreaming() {
  TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + FDataItem);
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  std::vector<std::pair<std::string, int>> Runs;
  try {
    TXmlRecordScan Scan(FFileName, Steps, RecordName);
    Runs = Scan.ChildRuns(static_cast<uint64_t>(FHeadBytes));
    FReadToEnd = !Scan.Cut();
  } catch (const EXmlNoRootElement&) {
    throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  } catch (const EXmlPathMissing& E) {
    TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + E.Message());
    throw;
  }
  int64_t E = 0;
  for (const auto& R : Runs) E += R.second;
  if (E == 0) return;
  if (E >= RUN_WALK_THRESHOLD) {
    // As FindRunStarts: from a run's first child, skip as many children as bear its name in all.
    std::unordered_map<std::string_view, int64_t> Counts;
    for (const auto& R : Runs) Counts[R.first] += R.second;
    size_t Run = 0;
    int64_t RunStart = 0;  // index of the first child of Runs[Run]
    int64_t Index = 0;
    while (Index < E - 1) {
      while (RunStart + Runs[Run].second <= Index) RunStart += Runs[Run++].second;
      const std::string& Name = Runs[Run].first;
      FChildNames.Add(Name);
      Index += Counts[Name];
    }
    return;
  }
  // The walk stops before a child when the previous child bears the last child's name.
  const std::string& Last = Runs.back().first;
  for (const auto& R : Runs) {
    if (FChildNames.IndexOf(R.first) < 0) FChildNames.Add(R.first);
    if (R.first == Last) break;
  }
}
