#pragma once
// The light reading pass over a checked XML file, and the full parser's reading pass in batches
// (private to source/).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "source/XmlDocument.h"
#include "source/XmlEncoding.h"
#include "source/XmlRecordScan.h"
#include "text/Exception.h"

//! The document uses declarations of its DTD's internal subset, which only the full parser expands.
class EXmlNeedsFullParser : public Exception {
public:
  using Exception::Exception;
};

//! The reading pass of a document that Open's pass has already checked: finds the record elements
//! in the text with a light scanner (tags, comments, CDATA sections, processing instructions, quoted
//! attribute values) that follows the data item path as TXmlRecordScan does, and parses the texts of
//! a batch of records at once into one document, which costs a fraction of a full parse. A document
//! with an internal DTD subset raises EXmlNeedsFullParser before any record.
//!
//! A batch's records are first cut at the first end tag that bears the record name, which spares
//! following the tags inside them; the batch's parse tells whether every cut was right, and a batch
//! where one was not is read again tag by tag (as is the rest of the file).
//!
//! An element's first run of text is kept as the element's own value rather than as a text child
//! (the reader joins both the same way), which spares a node per value.
class TXmlRecordSplitter {
public:
  //! KeepBlankText false: a batch whose elements' texts come in one piece each (no comment, CDATA
  //! section or processing instruction among its records) is built without its blank text nodes,
  //! which no value needs; the records' values are the same either way, only their trees differ.
  TXmlRecordSplitter(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName,
                     bool KeepBlankText = true)
      : FName(FileName), FDecoder(std::make_unique<TXmlFileDecoder>(FileName)), FSteps(std::move(Steps)),
        FRecordName(std::move(RecordName)), FFound(FSteps.size() + 1, false), FKeepBlankText(KeepBlankText) {}
  //! Where a splitter over a text read before stands between two records: another splitter over the
  //! same text may start there.
  struct TPlace {
    uint64_t Offset = 0;
    int Depth = -1;
    int PathDepth = -1;
    std::vector<bool> Found;
    bool RecordFound = false;
  };

  //! Reads Text, the file's whole text read before (when given; the file itself otherwise), from
  //! the place From (when given; its start otherwise), which a splitter over the same text with the
  //! same path answered; FileName names it in messages. KeepBlankText as above.
  TXmlRecordSplitter(const std::string& FileName, std::shared_ptr<const TXmlFileText> Text,
                     std::vector<std::string> Steps, std::string RecordName, const TPlace* From = nullptr,
                     bool KeepBlankText = true)
      : FName(FileName), FDecoder(Text ? nullptr : std::make_unique<TXmlFileDecoder>(FileName)), FText(std::move(Text)),
        FSteps(std::move(Steps)), FRecordName(std::move(RecordName)), FFound(FSteps.size() + 1, false),
        FKeepBlankText(KeepBlankText) {
    if (FText && From) {
      FDropped = From->Offset;
      FDepth = From->Depth;
      FPathDepth = From->PathDepth;
      FFound = From->Found;
      FRecordFound = From->RecordFound;
    }
  }

  //! Counts the records left, finding them without parsing or keeping them. Stop, when given, is
  //! looked at every CHECK_STOP_RECORDS records: true ends the count (answering what it has).
  //! RequireEnd: a text whose elements are not all closed at its end raises, as a cut text does.
  int64_t CountRecords(const std::atomic<bool>* Stop = nullptr, std::atomic<uint64_t>* BytesDone = nullptr,
                       bool RequireEnd = false);

  //! Builds the trees of the next records, at most Max, as the top-level elements of Doc (which
  //! is reset) and answers how many; 0 when no record is left. When reading fails after some
  //! records, those come out and the error is raised by the next call.
  size_t NextRecords(pugi::xml_document& Doc, size_t Max);

  //! Where a splitter over a text read before stands, after the records it has answered; nothing
  //! while an error is pending (or over a file).
  std::optional<TPlace> Place() const;

private:
  // Blank text is kept as the full parser keeps it: between comments, processing instructions or
  // CDATA sections it is part of an element's value.
  static constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata;

  //! The parse options for the batch's texts: blank text is left out when it cannot be part of a
  //! value (the trees are not wanted whole, and no text of the batch comes in pieces).
  unsigned ParseOptions() const;

  //! Parses the batch's texts into Doc; answers the number of records it holds. Should a record not
  //! parse, the ones before it come out and its error is raised by the next call.
  size_t Parse(pugi::xml_document& Doc);

  //! Whether the batch's records parsed in Doc are the records as cut: one element each, in order.
  bool CutsHeld(const pugi::xml_document& Doc) const;

  //! Where the scan stands: what a batch read again from its start goes back to.
  struct TScanState {
    size_t Pos;
    int Depth;
    int PathDepth;
    bool InRecord;
    size_t RecordStart;
    int RecordDepth;
    std::vector<bool> Found;
    bool RecordFound;
  };
  TScanState State() const;
  void Restore(const TScanState& S);
  //! The position behind the first end tag named like the records at or after From.
  size_t RecordEndTagEnd(size_t From);

  //! Appends the next record's text to FBatchText; false when no record is left.
  bool NextRecordText();

  //! Reads more text behind the buffer; false at the end of the file.
  bool More();
  //! True when Count bytes from At are in the buffer (reading more as needed).
  bool Need(size_t At, size_t Count);
  size_t FindChar(char C, size_t From);
  //! The end of the element name starting at From (reading more as needed).
  size_t NameEndAt(size_t From);
  //! The ">" that ends the tag whose name ends at From (reading more as needed).
  size_t TagEndAt(size_t From);
  //! The position after the first Mark at or after From.
  size_t Skip(const char* Mark, size_t From);
  [[noreturn]] void Truncated() { throw Exception(ChangedMessage(FName)); }

  //! True when the element starting is a record.
  bool StartElement(std::string_view Name);
  //! True when the element ending is the record being collected.
  bool EndElement();
  //! The record being collected has ended: its text goes to the batch.
  bool Finish();

  //! The text read and not yet dropped. Behind its end lie SLACK bytes that are never text, so that
  //! a search may look at a whole block of bytes where the text ends within it; the room for what
  //! is read is not filled in before the reading.
  class TText {
  public:
    static constexpr size_t SLACK = 32;
    //! The least room a read is given.
    static constexpr size_t MIN_READ = 64;
    const char* Data() const { return FText; }
    size_t Size() const { return FSize; }
    char operator[](size_t I) const { return FText[I]; }
    std::string_view View() const { return {FText, FSize}; }
    //! The text is Text, held elsewhere and never read into (SLACK zero bytes lie behind it).
    void Borrow(std::string_view Text) {
      FText = Text.data();
      FSize = Text.size();
    }
    //! The room behind the text that is free (the slack not counted).
    size_t Spare() const { return FCapacity > FSize + SLACK ? FCapacity - FSize - SLACK : 0; }
    //! Room for Count more bytes behind the text.
    char* Room(size_t Count);
    //! The Count bytes written into the room belong to the text now.
    void Grow(size_t Count) {
      FSize += Count;
      std::memset(FData.get() + FSize, 0, SLACK);
    }
    //! True while the text is held elsewhere.
    bool Borrowed() const { return !FData && FText; }
    //! Drops the first Count bytes.
    void DropFront(size_t Count);

  private:
    std::unique_ptr<char[]> FData;  // the text read, when it is not held elsewhere
    const char* FText = nullptr;    // the text's start
    size_t FSize = 0;
    size_t FCapacity = 0;
  };

  //! The texts of a batch's records, in memory the parser can take over (parsing in place).
  class TBatchText {
  public:
    TBatchText() = default;
    TBatchText(const TBatchText&) = delete;
    TBatchText& operator=(const TBatchText&) = delete;
    ~TBatchText();
    const char* data() const { return FData; }
    size_t size() const { return FSize; }
    void clear() { FSize = 0; }
    void append(const char* Text, size_t Count) {
      if (FCapacity - FSize < Count) Reserve(FSize + Count);
      std::memcpy(FData + FSize, Text, Count);
      FSize += Count;
    }
    //! Hands the text over to the parser's ownership; the next text starts in new memory (as large).
    char* Release();

  private:
    void Reserve(size_t Count);
    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
    size_t FLastCapacity = 0;  // of the text released last
  };

  static constexpr size_t CHUNK_BYTES = 256 * 1024;
  //! A batch cut at its records' end tags ends once its texts reach this size.
  static constexpr size_t MAX_HELD_BATCH_BYTES = 1024 * 1024;
  static constexpr int64_t CHECK_STOP_RECORDS = 4096;
  //! Bytes of the file (or of the text) read so far.
  uint64_t BytesRead() const;
  //! Drops the text before FPos, scanned.
  void DropScanned();

  std::string FName;
  std::unique_ptr<TXmlFileDecoder> FDecoder;  // none when the text was read before
  std::shared_ptr<const TXmlFileText> FText;
  bool FTextTaken = false;  // the text is in the buffer
  uint64_t FDropped = 0;    // bytes of the text before the buffer's start
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::vector<bool> FFound;
  TText FBuf;
  size_t FPos = 0;
  int FDepth = -1;
  int FPathDepth = -1;
  bool FInRecord = false;
  size_t FRecordStart = 0;
  int FRecordDepth = 0;
  TBatchText FBatchText;           // the texts of the batch's records, one after the other
  std::vector<size_t> FBatchEnds;  // where each record's text ends in FBatchText
  std::exception_ptr FPending;     // met after the records of the last batch
  bool FRecordFound = false;
  bool FCountOnly = false;
  bool FCutAtEndTag = false;  // a record ends at the first end tag that bears its name
  bool FHoldText = false;     // no text is dropped: the batch may be read again from its start
  bool FKeepBlankText = true;
  bool FNoCutting = false;    // the records cannot be cut at their names' end tags
};

//! Where a reading pass starts in a file's text read before: the place a splitter over it answered
//! after its first Records records.
struct TXmlTextStart {
  std::shared_ptr<const TXmlFileText> Text;
  TXmlRecordSplitter::TPlace Place;
  int Records = 0;
};

//! The full parser's reading pass, for documents the splitter cannot read: builds the records one by
//! one into the batch's document, as the splitter's NextRecords answers them.
class TXmlRecordScanBatches {
public:
  TXmlRecordScanBatches(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
      : FScan(FileName, std::move(Steps), std::move(RecordName)) {}

  size_t NextRecords(pugi::xml_document& Doc, size_t Max);
  //! Passes over the next Count records; answers how many there were.
  int64_t SkipRecords(int64_t Count);

private:
  TXmlRecordScan FScan;
  std::exception_ptr FPending;
};
