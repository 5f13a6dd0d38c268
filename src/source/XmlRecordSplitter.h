#pragma once
// The light reading pass over a checked XML file, and the full parser's reading pass in batches
// (private to source/).
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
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
//! An element's first run of text is kept as the element's own value rather than as a text child
//! (the reader joins both the same way), which spares a node per value.
class TXmlRecordSplitter {
public:
  TXmlRecordSplitter(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
      : FName(FileName), FDecoder(FileName), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FFound(FSteps.size() + 1, false) {}

  //! Counts the records left, finding them without parsing or keeping them. Stop, when given, is
  //! looked at every CHECK_STOP_RECORDS records: true ends the count (answering what it has).
  //! RequireEnd: a text whose elements are not all closed at its end raises, as a cut text does.
  int64_t CountRecords(const std::atomic<bool>* Stop = nullptr, std::atomic<uint64_t>* BytesDone = nullptr,
                       bool RequireEnd = false) {
    FCountOnly = true;
    int64_t Records = 0;
    while (NextRecordText()) {
      if (++Records % CHECK_STOP_RECORDS != 0) continue;
      if (BytesDone) BytesDone->store(FDecoder.BytesRead(), std::memory_order_relaxed);
      if (Stop && Stop->load(std::memory_order_relaxed)) return Records;
    }
    if (BytesDone) BytesDone->store(FDecoder.BytesRead(), std::memory_order_relaxed);
    if (RequireEnd && FDepth >= 0) Truncated();
    return Records;
  }

  //! Builds the trees of the next records, at most Max, as the top-level elements of Doc (which
  //! is reset) and answers how many; 0 when no record is left. When reading fails after some
  //! records, those come out and the error is raised by the next call.
  size_t NextRecords(pugi::xml_document& Doc, size_t Max) {
    if (FPending) std::rethrow_exception(FPending);
    FBatchText.clear();
    FBatchEnds.clear();
    try {
      while (FBatchEnds.size() < Max && NextRecordText()) FBatchEnds.push_back(FBatchText.size());
    } catch (...) {
      if (FBatchEnds.empty()) throw;
      FPending = std::current_exception();
    }
    if (FBatchEnds.empty()) {
      Doc.reset();
      return 0;
    }
    return Parse(Doc);
  }

private:
  // Blank text is kept as the full parser keeps it: between comments, processing instructions or
  // CDATA sections it is part of an element's value.
  static constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata;

  //! Parses the batch's texts into Doc; answers the number of records it holds. Should a record not
  //! parse, the ones before it come out and its error is raised by the next call.
  size_t Parse(pugi::xml_document& Doc) {
    pugi::xml_parse_result R = Doc.load_buffer(FBatchText.data(), FBatchText.size(), PARSE_OPTIONS, pugi::encoding_utf8);
    if (R) return FBatchEnds.size();
    // The first record that fails on its own is where reading them one by one stops.
    pugi::xml_document One;
    size_t Start = 0;
    for (size_t I = 0; I < FBatchEnds.size(); ++I) {
      pugi::xml_parse_result ROne = One.load_buffer(FBatchText.data() + Start, FBatchEnds[I] - Start, PARSE_OPTIONS,
                                                    pugi::encoding_utf8);
      if (!ROne) {
        Exception Error("Error parsing XML \"" + FName + "\": " + ROne.description());
        if (I == 0) throw Error;
        FPending = std::make_exception_ptr(Error);
        R = Doc.load_buffer(FBatchText.data(), FBatchEnds[I - 1], PARSE_OPTIONS, pugi::encoding_utf8);
        if (!R) break;
        return I;
      }
      Start = FBatchEnds[I];
    }
    throw Exception("Error parsing XML \"" + FName + "\": " + R.description());
  }

  //! Appends the next record's text to FBatchText; false when no record is left.
  bool NextRecordText() {
    for (;;) {
      // Text already scanned is dropped now and then, never while a record is being collected.
      if (!FInRecord && FPos >= CHUNK_BYTES) {
        FBuf.erase(0, FPos);
        FPos = 0;
      }
      size_t Lt = FindChar('<', FPos);
      if (Lt == std::string::npos) return false;
      if (!Need(Lt, 2)) Truncated();
      char C = FBuf[Lt + 1];
      if (C == '!') {
        if (Need(Lt, 4) && FBuf.compare(Lt, 4, "<!--") == 0) {
          FPos = Skip("-->", Lt + 4);
        } else if (Need(Lt, 9) && FBuf.compare(Lt, 9, "<![CDATA[") == 0) {
          FPos = Skip("]]>", Lt + 9);
        } else {
          size_t End = Skip(">", Lt + 2);
          if (FBuf.find('[', Lt) < End) {
            // Past the first record this cannot be the document Open checked; starting again with
            // the full parser would give the records found so far a second time.
            if (FRecordFound) Truncated();
            throw EXmlNeedsFullParser("internal DTD subset");
          }
          FPos = End;
        }
      } else if (C == '?') {
        FPos = Skip("?>", Lt + 2);
      } else if (C == '/') {
        FPos = Skip(">", Lt + 2);
        if (EndElement()) return Finish();
      } else {
        size_t NameEnd = Lt + 1;
        for (;;) {
          if (NameEnd == FBuf.size() && !More()) Truncated();
          unsigned char N = static_cast<unsigned char>(FBuf[NameEnd]);
          if (N <= 32 || N == '/' || N == '>') break;
          ++NameEnd;
        }
        FTagName.assign(FBuf, Lt + 1, NameEnd - Lt - 1);
        // The tag ends at the first ">" outside quoted attribute values.
        size_t P = NameEnd;
        for (;;) {
          if (P == FBuf.size() && !More()) Truncated();
          char Q = FBuf[P];
          if (Q == '"' || Q == '\'') {
            P = FindChar(Q, P + 1);
            if (P == std::string::npos) Truncated();
          } else if (Q == '>') {
            break;
          }
          ++P;
        }
        FPos = P + 1;
        bool Empty = FBuf[P - 1] == '/';
        if (StartElement(FTagName)) {
          FInRecord = true;
          FRecordStart = Lt;
          FRecordDepth = FDepth;
        }
        if (Empty && EndElement()) return Finish();
      }
    }
  }

  //! Reads more text behind the buffer; false at the end of the file.
  bool More() {
    // A small file's chunk is the file: no large buffer is filled in for it.
    const size_t Chunk = FDecoder.ReadChunkBytes();
    size_t Old = FBuf.size();
    FBuf.resize(Old + Chunk);
    size_t N = FDecoder.Read(FBuf.data() + Old, Chunk);
    FBuf.resize(Old + N);
    return N > 0;
  }
  //! True when Count bytes from At are in the buffer (reading more as needed).
  bool Need(size_t At, size_t Count) {
    while (FBuf.size() < At + Count)
      if (!More()) return false;
    return true;
  }
  size_t FindChar(char C, size_t From) {
    for (;;) {
      size_t P = FBuf.find(C, From);
      if (P != std::string::npos) return P;
      From = FBuf.size();
      if (!More()) return std::string::npos;
    }
  }
  //! The position after the first Mark at or after From.
  size_t Skip(const char* Mark, size_t From) {
    size_t Len = std::strlen(Mark);
    for (;;) {
      size_t P = FBuf.find(Mark, From);
      if (P != std::string::npos) return P + Len;
      From = FBuf.size() >= Len ? FBuf.size() - Len + 1 : 0;
      if (!More()) Truncated();
    }
  }
  [[noreturn]] void Truncated() { throw Exception(ChangedMessage(FName)); }

  //! True when the element starting is a record.
  bool StartElement(const std::string& Name) {
    int D = ++FDepth;
    if (FInRecord) return false;
    int Steps = static_cast<int>(FSteps.size());
    if (D == 0) {
      FPathDepth = 0;
      return false;
    }
    if (FPathDepth != D - 1) return false;
    if (D - 1 < Steps) {
      if (!FFound[static_cast<size_t>(D - 1)] && Name == FSteps[static_cast<size_t>(D - 1)]) {
        FFound[static_cast<size_t>(D - 1)] = true;
        FPathDepth = D;
      }
      return false;
    }
    return !FRecordName.empty() && Name == FRecordName;
  }
  //! True when the element ending is the record being collected.
  bool EndElement() {
    int D = FDepth--;
    if (FPathDepth == D) {
      if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)])
        throw EXmlPathMissing("List index out of bounds (0)");
      FPathDepth = D - 1;
    }
    return FInRecord && D == FRecordDepth;
  }
  //! The record being collected has ended: its text goes to the batch.
  bool Finish() {
    FInRecord = false;
    FRecordFound = true;
    if (!FCountOnly) FBatchText.append(FBuf, FRecordStart, FPos - FRecordStart);
    return true;
  }

  static constexpr size_t CHUNK_BYTES = 256 * 1024;
  static constexpr int64_t CHECK_STOP_RECORDS = 4096;
  std::string FName;
  TXmlFileDecoder FDecoder;
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::vector<bool> FFound;
  std::string FBuf;
  std::string FTagName;
  size_t FPos = 0;
  int FDepth = -1;
  int FPathDepth = -1;
  bool FInRecord = false;
  size_t FRecordStart = 0;
  int FRecordDepth = 0;
  std::string FBatchText;          // the texts of the batch's records, one after the other
  std::vector<size_t> FBatchEnds;  // where each record's text ends in FBatchText
  std::exception_ptr FPending;     // met after the records of the last batch
  bool FRecordFound = false;
  bool FCountOnly = false;
};

//! The full parser's reading pass, for documents the splitter cannot read: builds the records one by
//! one into the batch's document, as the splitter's NextRecords answers them.
class TXmlRecordScanBatches {
public:
  TXmlRecordScanBatches(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
      : FScan(FileName, std::move(Steps), std::move(RecordName)) {}

  size_t NextRecords(pugi::xml_document& Doc, size_t Max) {
    if (FPending) std::rethrow_exception(FPending);
    Doc.reset();
    size_t Count = 0;
    try {
      while (Count < Max && FScan.NextRecord(Doc)) ++Count;
    } catch (...) {
      if (Count == 0) throw;
      // A record cut short by the error is dropped; the ones before it come out first.
      pugi::xml_node Keep = Doc.first_child();
      for (size_t I = 1; I < Count; ++I) Keep = Keep.next_sibling();
      while (Keep.next_sibling()) Doc.remove_child(Keep.next_sibling());
      FPending = std::current_exception();
    }
    return Count;
  }

private:
  TXmlRecordScan FScan;
  std::exception_ptr FPending;
};
