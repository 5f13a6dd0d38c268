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
#include "source/XmlColumns.h"
#include "source/XmlElementText.h"
#include "source/XmlRecordReadAhead.h"
#include "source/XmlRecordScan.h"
#include "source/XmlStream.h"
#include "source/XmlStreamSurvey.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace XmlColumns;

namespace {

//! Spellings of column keys remembered for the fast lookup; beyond this, misses are not remembered.
constexpr size_t MAX_REMEMBERED_SPELLINGS = 100000;

//! An attribute's value is stored as it stands; an empty value removes the entry.
template <class TSlot>
inline void StoreAttribute(TSlot& Slot, const char* Value) {
  Slot.Set = *Value != '\0';
  if (Slot.Set) {
    Slot.View = Value;
    Slot.UsesOwned = false;
  }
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
    TXmlSurveyRequest Request;
    Request.FileName = FFileName;
    Request.DataItem = FDataItem;
    Request.Steps = Steps;
    Request.RecordName = RecordName;
    Request.RecordOn = FRecordOn;
    Request.Sublevel = FSublevel;
    Request.HeadBytes = FHeadBytes;
    Request.HeadRecords = FHeadRecords;
    Request.SampleRecords = COLUMN_SAMPLE_RECORDS;
    Request.KeepTextMaxBytes = KEEP_TEXT_MAX_BYTES;
    Request.DeferredCheck = FDeferredCheck;
    Request.DeferredCheckMinBytes = FDeferredCheckMinBytes;
    Request.Stop = FStop;
    Request.Stamp = Stamp;
    Request.Size = Size;
    TXmlSurvey Survey = SurveyXmlStream(Request);
    FCheck = std::move(Survey.Check);
    FSurveyRecords = static_cast<int>(std::min<int64_t>(Survey.Records, INT32_MAX));
    FSurveyRows = Survey.Rows;
    FSurveyToEnd = Survey.ToEnd;
    FSampleDoc = std::move(Survey.Samples);
    FSurveyKey = Key;
    FSurveyStamp = Stamp;
    if (Digest) FSurveyDigest = Digest->Hex();
    FSurveyContainerName = std::move(Survey.ContainerName);
    FSurveyRepeats = std::move(Survey.Repeats);
    FSurveyStart = std::move(Survey.Start);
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

void TXmlReader::FetchColumnNames() {
  FRecordPredictions.clear();
  FSubRecordPredictions.clear();
  TXmlColumnFinder Finder(FSublevel, FTextAttributeColumns);
  Finder.Find(FRecordNodes, FContainer, FRecordOn, FSubRecordNodes, FCurrentRecord, COLUMN_SAMPLE_RECORDS);
  FColumnNames = Finder.Names();
  FRecordOnCandidates = Finder.RecordOnCandidates();
  FFoldedColumnIndex.clear();
  FExactColumnIndex.clear();
  for (int I = 0; I < FColumnNames.Count(); ++I) {
    FFoldedColumnIndex.emplace(TextUtil::FoldCase(FColumnNames.Strings(I)), I);
    FExactColumnIndex.emplace(FColumnNames.Strings(I), I);
  }
  FRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
  FSubRecordValues.assign(static_cast<size_t>(FColumnNames.Count()), TValueSlot{});
}

std::vector<int> TXmlReader::FindRunStarts(pugi::xml_node Node, int E) { return XmlColumns::FindRunStarts(Node, E); }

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

}  // namespace

[[gnu::always_inline]] inline void TXmlReader::StoreElementText(TValues& Values, int Column, const char* Text) {
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  StoreValue(Slot, XmlElementText::OfText(Text, Slot.Owned));
}

void TXmlReader::StoreElementValue(TValues& Values, int Column, pugi::xml_node Node, pugi::xml_node FirstChild) {
  TValueSlot& Slot = Values[static_cast<size_t>(Column)];
  StoreValue(Slot, XmlElementText::Of(Node, FirstChild, Slot.Owned));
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
  return CheckAndCountXmlRecords(FFileName, Steps, RecordName, Stop);
}

std::optional<int64_t> TXmlReader::CountAllRows(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone) {
  FBrowseMode = false;
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  return CountXmlRows(FFileName, std::move(Steps), RecordName, FRecordOn, Stop, BytesDone);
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
  ForEachWalkedChild(FContainer, E, LastChild, true, [&](pugi::xml_node Child) {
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
