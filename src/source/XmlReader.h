#pragma once
// The XML record reader: turns one XML file into rows and columns.
//
// What makes a row is set by three settings: the data item path ("<root>|<a>|<record>", or the
// record-tag form "|record"), the depth of nested child elements turned into columns, and an optional
// record-on path (relative to a record) whose every occurrence becomes a row of its own carrying its
// record's values as well. Column names are paths relative to the record ("id", "author/name") and are
// compared without regard to case.
//
// The reader works in one of two modes that give the same rows, columns and values. Streaming (the
// default, used by imports) reads the file as a stream: Open makes one pass that checks the whole
// document, counts the rows and keeps the first records for column discovery (a plain file is
// checked and counted by the quick check, source/XmlQuickCheck.h, and its first records are built
// by the reading pass's parser; the strict parser reads any other text, and the records of a
// record-on path, a container record or a head read); rows are then read by a second pass over the
// checked text, on a thread of its own that keeps a bounded number of records ahead, so memory is
// bounded by the largest records, not by the file. A small file is read once: its text is kept with
// the survey and read by both passes while the file keeps its stamp. With a deferred check
// (SetDeferredCheck), a large file the quick check leaves undecided is counted by the light scanner
// of the reading pass instead and the strict pass runs on a thread of its own behind the reading
// (AwaitCheck waits for its verdict).
// Should the reading pass fail on a text the survey has checked, the file changed under the reader:
// Next raises ESourceChanged from there on, for no later row can be trusted. Document mode parses
// the whole file into a tree shared through TXmlDocCache, for browsing that needs the whole tree.
//
// Head mode (SetHeadLimit, streaming only) is for browsing a file of any size: Open and
// FetchChildNames read the start of the file only, and CountAllRows counts the rows of the whole
// file without keeping them (the wizard's source page runs it on a worker thread).
#include <atomic>
#include <cstdint>
#include <optional>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "engine/read/DataReader.h"
#include "source/XmlColumns.h"
#include "source/XmlDocument.h"
#include "source/XmlElementText.h"
#include "source/XmlRepeatSurvey.h"
#include "source/XmlStream.h"
#include "text/StringList.h"

class TXmlRecordReadAhead;
class TXmlCheckBehind;
struct TXmlTextStart;

class TXmlReader : public TFileReader {
public:
  //! Paths with this many child elements or more are walked run by run (FindRunStarts).
  static constexpr int RUN_WALK_THRESHOLD = XmlColumns::RUN_WALK_THRESHOLD;
  //! Column names are collected from this many records (and record-on elements).
  static constexpr int COLUMN_SAMPLE_RECORDS = 10;
  //! Deepest Sublevel: the column and value walks recurse once per level, so the bound keeps a
  //! deeply nested document from exhausting the stack.
  static constexpr int MAX_SUBLEVEL = 100;
  //! Columns and values are looked for at most this many element levels below a record, whatever
  //! the depth says, so that the walk's recursion stays well within the stack.
  static constexpr int MAX_WALK_LEVELS = XmlColumns::MAX_WALK_LEVELS;

  TXmlReader();
  ~TXmlReader() override;


  int RowIndex() const override;
  std::string PositionText() const override;
  void Open() override;
  void Close() override;
  void GotoIndex(int Index) override;
  bool HasNext() const override;
  void Next() override;
  int RowCount() const override;
  std::string FieldValue(int Index) const override;
  void ReadFilteredValue(int Index, std::string& Out) const override;
  //! Only the first rows are wanted: the survey's strict pass may go on behind them, as with a
  //! deferred check (a later Open without one waits for its verdict), and the reading pass starts
  //! only when a record past the sample records is read.
  void OpenFirst(int Count) override;
  void SetDeferredCheck(bool Value) override { FDeferredCheck = Value; }
  //! False in head mode: browsing a file needs no count of its lines (SetFileName makes none).
  bool CountsLines() const override { return FHeadBytes == 0; }
  //! A file smaller than this is checked by Open's own pass even when the check may be deferred:
  //! counting it again and checking it behind the reading would cost more than it saves.
  static constexpr uintmax_t DEFERRED_CHECK_MIN_BYTES = 1024 * 1024;
  //! A file of at most this many bytes is read once for Open's pass when the quick check finds it
  //! well-formed: the check, the sample records and the reading pass share its text (kept with the
  //! survey, and read while the file bears the stamp it had then).
  static constexpr uintmax_t KEEP_TEXT_MAX_BYTES = 1024 * 1024;
  //! Sets the size below which the check is not deferred (DEFERRED_CHECK_MIN_BYTES by default).
  void SetDeferredCheckMinBytes(uintmax_t Value) { FDeferredCheckMinBytes = Value; }
  //! The flag (not owned; it must outlive the reader) that Open's survey of a file looks at now and
  //! then: once it is set the survey ends and Open raises "The check of \"<file>\" was stopped".
  //! The command line's stop request (CmdLineStopFlag) by default.
  void SetStopFlag(const std::atomic<bool>& Stop) { FStop = &Stop; }
  bool CheckPending() const override;
  void AwaitCheck() override;
  //! After a streaming Open: the survey's key and the settings that shape the rows, while the survey
  //! holds for the file as it stands and these settings; empty otherwise.
  std::string SampleKey() const override;

  //! After a streaming Open: raises ESourceChanged when the file no longer bears the stamp (time to
  //! the nanosecond and size) it had when it was surveyed: a file changed while it was read, however
  //! well-formed, gives rows of neither version. The loads ask it once they have read every row.
  void CheckUnchanged() const override;
  //! The stamp (FileStamp) of the file the last streaming Open surveyed; empty otherwise.
  std::string SourceStamp() const override { return FStreamed && FHeadBytes == 0 ? FSurveyStamp : std::string(); }
  //! Wanted: a streaming Open's survey of the whole file takes the SHA-256 of its bytes on its way
  //! (source/FileDigest.h); a survey kept from before without one is made again.
  void SetDigestWanted(bool Value) override { FDigestWanted = Value; }
  //! The SHA-256 of the file's bytes as the last streaming Open's survey read them, while it was
  //! wanted; empty otherwise.
  std::string SourceDigest() const override { return FStreamed && FHeadBytes == 0 ? FSurveyDigest : std::string(); }
  //! Sets DataItem to Path, opens and closes; true when that found at least one column.
  bool TryDataItem(const std::string& Path);
  //! RootName := GetXmlRootName(FileName).
  void ReadRootName();
  //! Fills ChildNames with the names of the child elements of the element the whole data item path
  //! leads to.
  void FetchChildNames();

  const std::string& DataItem() const { return FDataItem; }
  void SetDataItem(const std::string& Value) { FDataItem = Value; }
  int Sublevel() const { return FSublevel; }
  //! Raises EConvertError for a value above MAX_SUBLEVEL.
  void SetSublevel(int Value);
  const std::string& RecordOn() const { return FRecordOn; }
  void SetRecordOn(const std::string& Value) { FRecordOn = Value; }
  //! Whether the attributes of an element that holds text are columns too ("price/currency" for
  //! <price currency="EUR">), after every other column; off by default, the column rules sessions
  //! were made with.
  bool TextAttributeColumns() const { return FTextAttributeColumns; }
  void SetTextAttributeColumns(bool Value) { FTextAttributeColumns = Value; }

  //! The element of the record the current row comes from (a container read as the one record when
  //! the path names no record element); valid until the reader moves on to the next record. Blank
  //! text that makes no value (between elements, or an element's only text) may be left out of it.
  pugi::xml_node CurrentRecordNode() const { return FCurrentRecord; }
  //! After Open: the record elements the survey kept (streaming: the first COLUMN_SAMPLE_RECORDS of
  //! the file; document mode: all); valid until the next Open.
  const std::vector<pugi::xml_node>& SampleRecordNodes() const { return FRecordNodes; }
  const std::string& RootName() const { return FRootName; }
  const std::string& ValueNodeText() const { return FValueNodeText; }
  //! Paths that may be chosen as the record-on path; always starts with an empty entry after Open.
  const TStringList& RecordOnCandidates() const { return FRecordOnCandidates; }
  const TStringList& ChildNames() const { return FChildNames; }
  //! Number of records found by the last Open: at least 1, except 0 when the data item path names
  //! record elements that the file does not hold (a path without a record name reads the container
  //! as the one record).
  int RecordCount() const { return FRecordCount; }
  //! After an Open that found no record element: says so, naming the path and what it led to.
  std::string NoRowsReason() const override { return FNoRecords ? FNoRecordsNote : std::string(); }
  //! Streaming (true, the default) or document mode; takes effect at the next Open.
  bool Streaming() const { return FStreaming; }
  void SetStreaming(bool Value) { FStreaming = Value; }

  //! Head mode when Bytes > 0 (streaming only): Open and FetchChildNames stop at the first element
  //! boundary past the first Bytes bytes of the file, but Open reads at least the first Records
  //! records (and keeps them, and at least COLUMN_SAMPLE_RECORDS, for reading); RowCount then counts
  //! the rows of the part read and ReadToEnd tells whether that part was the whole document. Only
  //! the part read is checked, and Open leaves the file's description to a whole read (it neither
  //! counts the file's lines nor logs its facts). Set before SetFileName. 0: the whole file (the
  //! default).
  void SetHeadLimit(int64_t Bytes, int Records);
  int64_t HeadBytes() const { return FHeadBytes; }
  //! The last Open or FetchChildNames read the document to its end (always so outside head mode).
  bool ReadToEnd() const { return FReadToEnd; }
  //! Counts the rows the current settings give in the whole file, keeping no record: with a record
  //! name and no RecordOn the light scanner counts the records (the strict parser where it cannot
  //! follow the text); with RecordOn each record is built on its own to count its record-on
  //! elements. Stop is looked at now and then: true ends the count early (the answer is then
  //! empty). BytesDone, when given, follows the bytes of the file read. Raises what a reading Open
  //! raises for a file that is not well-formed or lacks the path.
  std::optional<int64_t> CountAllRows(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone = nullptr);
  //! Checks the whole file as a reading Open does (well-formed, the data item path present) and
  //! counts its records along the path: the quick check where it can judge, else the strict parser.
  //! A path without a record name counts its container as the one record. Empty when Stop ended it;
  //! raises what a reading Open raises for a file that is not well-formed or lacks the path.
  std::optional<int64_t> CheckAndCountRecords(const std::atomic<bool>& Stop);

  //! The repeated-children survey of FileName along DataItem to Sublevel (as SurveyRepeatedChildren
  //! answers it) when the last streaming Open made it on its way, checking that same file, still
  //! unchanged, with that data item and sublevel; nothing otherwise.
  std::optional<TRepeatSurvey> RepeatSurvey(const std::string& FileName, const std::string& DataItem, int Sublevel) const;

  //! Indexes of the first child of each run of same-named children of Node (E child elements).
  static std::vector<int> FindRunStarts(pugi::xml_node Node, int E);

private:
  // A value of one column in the current row: either a view into the document (no copy) or, when the
  // text had to be changed (line feeds written as CR LF), an owned copy.
  struct TValueSlot {
    std::string_view View;
    std::string Owned;
    bool Set = false;
    bool UsesOwned = false;
  };
  using TValues = std::vector<TValueSlot>;

  //! The element names descended into below the root and the name of the record elements that
  //! DataItem gives (every part after the first in browse mode, and no record name).
  void ParseDataItem(std::vector<std::string>& Steps, std::string& RecordName);
  void LocateDataItemContainer();
  std::string NoRecordsNote(const std::string& RecordName, const std::string& ContainerName) const;
  //! Streaming mode's Open up to the first record: the checking and counting pass (reused while
  //! file and settings are unchanged), the sample records and, without records, the container.
  void SurveyStream();
  //! What a survey made of the file with that stamp under the current settings is kept under.
  std::string SurveyKeyOf(const std::string& Stamp) const;
  //! The record at FRecordIndex in streaming mode: a sample, or the next one of the reading pass.
  pugi::xml_node StreamRecord();
  void FetchChildNamesStreaming();
  void SelectCurrentRecord();
  void LocateRecordOnContainer();
  void CountRows();
  void FetchColumnNames();
  //! Path holds the key prefix ("" at the top of a record, else ending in "/"); restored on return.
  void FetchDataListOnNode(std::string& Path, pugi::xml_node Node, int Depth, TValues& Values);
  //! An element's value (source/XmlElementText.h) into Slot; an empty value removes the entry.
  static void StoreValue(TValueSlot& Slot, const TElementText& Value) {
    Slot.Set = !Value.Text.empty();
    Slot.View = Value.Text;
    Slot.UsesOwned = Value.InScratch;
  }
  //! Stores the value of an element whose whole text is Text.
  void StoreElementText(TValues& Values, int Column, const char* Text);
  //! With TextAttributeColumns: the attributes of Element (an element that holds text, at Path).
  [[gnu::noinline]] void StoreTextAttributes(const std::string& Path, pugi::xml_node Element, TValues& Values);
  //! Stores the text of Node, whose first child is FirstChild.
  void StoreElementValue(TValues& Values, int Column, pugi::xml_node Node, pugi::xml_node FirstChild);
  //! Column of Path + Name, or -1.
  int KeyColumn(std::string& Path, const char* Name);
  //! KeyColumn for a key the prediction at Step missed: looked up and predicted from now on.
  [[gnu::noinline]] int NewKeyColumn(size_t Step, const std::string& Path, const char* Name, size_t NameSize);
  void FetchRecordValues();
  void FetchSubRecordValues();
  bool RecordsLeft() const;
  bool SubRecordsLeft() const;
  void NextSubRecord();
  void NextRecord();
  //! Column index of Key (exact spelling first, then without regard to case), or -1.
  int ColumnIndexOf(std::string_view Key);
  static void ClearValues(TValues& Values);
  //! FieldValue without a copy: valid until the reader moves on.
  std::string_view FieldText(int Index) const;

  std::shared_ptr<TXmlDocument> FDocument;
  int FRowCount = 0;
  std::vector<pugi::xml_node> FRecordNodes;
  std::vector<pugi::xml_node> FSubRecordNodes;
  TStringList FRecordOnCandidates;
  TStringList FChildNames;
  std::string FRootName;
  std::string FValueNodeText;
  std::string FDataItem;
  int FSublevel = 1;
  bool FTextAttributeColumns = false;
  //! The key StoreTextAttributes builds, kept for its memory.
  std::string FAttributeKey;
  std::string FRecordOn;
  pugi::xml_node FContainer;
  pugi::xml_node FCurrentRecord;
  pugi::xml_node FRecordOnParent;
  TValues FRecordValues;
  TValues FSubRecordValues;
  int FRowIndex = 0;
  // Open leaves row 1 loaded at RowIndex 0, GotoIndex(1) at RowIndex 1: PositionText adds this to
  // RowIndex so that it names the loaded row's number either way.
  int FRowNumberOffset = 1;
  int FRecordIndex = 0;
  int FRecordCount = 0;
  int FSubRecordIndex = 0;
  int FSubRecordCount = 0;
  bool FBrowseMode = false;
  bool FStreaming = true;
  bool FStreamed = false;  // the last Open streamed
  bool FNoRecords = false;  // the last Open found no element of the record name the path gives
  int64_t FHeadBytes = 0;   // head mode: the bytes of the file read (0: the whole file)
  int FHeadRecords = 0;     // head mode: the records read and kept at least
  bool FReadToEnd = true;
  bool FSurveyToEnd = true;  // the survey read the document to its end
  std::string FNoRecordsNote;

  // Streaming mode. The survey's results, kept while FSurveyKey (file stamp and settings) holds.
  std::string FSurveyKey;
  std::string FSurveyStamp;  // the file's stamp (FileStamp) when it was surveyed
  std::string FSurveyDigest;  // the SHA-256 of its bytes, when wanted
  bool FDigestWanted = false;
  std::string FSurveyContainerName;
  int FSurveyRecords = 0;
  int64_t FSurveyRows = 0;
  // The repeated-children survey the survey's quick check made on its way, and its data item and
  // sublevel.
  std::optional<TRepeatSurvey> FSurveyRepeats;
  std::string FSurveyRepeatsItem;
  int FSurveyRepeatsSublevel = 0;
  std::unique_ptr<pugi::xml_document> FSampleDoc;     // the first records, or the container
  // For a small file: the text the survey checked, and where the reading pass goes on in it after the
  // sample records.
  std::shared_ptr<const TXmlTextStart> FSurveyStart;
  // The survey key and sublevel the columns were found with (empty: none kept), and the record-on
  // candidates found with them.
  std::string FColumnsKey;
  TStringList FColumnsRecordOnCandidates;
  std::unique_ptr<TXmlRecordReadAhead> FReadAhead;    // the reading pass
  bool FDeferredCheck = false;
  bool FOpeningFirst = false;  // OpenFirst is opening
  bool FFirstOnly = false;     // the last Open was OpenFirst's: the reading pass waits until needed
  uintmax_t FDeferredCheckMinBytes = DEFERRED_CHECK_MIN_BYTES;
  const std::atomic<bool>* FStop;  // looked at by the survey
  std::unique_ptr<TXmlCheckBehind> FCheck;            // the strict pass of a deferred survey
  int FScanIndex = 0;                                 // index of the record the pass gives next
  int FScanStart = 0;                                 // index of the record the pass gives first
  std::unique_ptr<pugi::xml_document> FStreamBatch;  // the batch of records the reading pass gave last
  pugi::xml_node FStreamRecord;                      // the record of FStreamBatch being read, or none
  int FWalkLevel = 0;

  struct TKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const { return std::hash<std::string_view>{}(S); }
  };
  using TKeyMap = std::unordered_map<std::string, int, TKeyHash, std::equal_to<>>;
  // Column lookup: folded name -> index, and spellings already seen -> index or -1 (fast path).
  TKeyMap FFoldedColumnIndex;
  TKeyMap FExactColumnIndex;
  std::string FKeyBuffer;
  // The keys met, step by step, while fetching the previous record (and record-on element).
  struct TPrediction {
    std::string Key;
    int Column = -1;
  };
  std::vector<TPrediction> FRecordPredictions;
  std::vector<TPrediction> FSubRecordPredictions;
  std::vector<TPrediction>* FPredictions = &FRecordPredictions;
  size_t FPredictStep = 0;
  // Child element lists reused per nesting level while fetching values.
  std::deque<std::vector<pugi::xml_node>> FChildBuffers;
  size_t FFetchLevel = 0;
};
