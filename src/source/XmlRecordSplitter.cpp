#include "source/XmlRecordSplitter.h"

int64_t TXmlRecordSplitter::CountRecords(const std::atomic<bool>* Stop, std::atomic<uint64_t>* BytesDone,
                                         bool RequireEnd) {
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

size_t TXmlRecordSplitter::NextRecords(pugi::xml_document& Doc, size_t Max) {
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

size_t TXmlRecordSplitter::Parse(pugi::xml_document& Doc) {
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

bool TXmlRecordSplitter::NextRecordText() {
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

bool TXmlRecordSplitter::More() {
  // A small file's chunk is the file: no large buffer is filled in for it.
  const size_t Chunk = FDecoder.ReadChunkBytes();
  size_t Old = FBuf.size();
  FBuf.resize(Old + Chunk);
  size_t N = FDecoder.Read(FBuf.data() + Old, Chunk);
  FBuf.resize(Old + N);
  return N > 0;
}

bool TXmlRecordSplitter::Need(size_t At, size_t Count) {
  while (FBuf.size() < At + Count)
    if (!More()) return false;
  return true;
}

size_t TXmlRecordSplitter::FindChar(char C, size_t From) {
  for (;;) {
    size_t P = FBuf.find(C, From);
    if (P != std::string::npos) return P;
    From = FBuf.size();
    if (!More()) return std::string::npos;
  }
}

size_t TXmlRecordSplitter::Skip(const char* Mark, size_t From) {
  size_t Len = std::strlen(Mark);
  for (;;) {
    size_t P = FBuf.find(Mark, From);
    if (P != std::string::npos) return P + Len;
    From = FBuf.size() >= Len ? FBuf.size() - Len + 1 : 0;
    if (!More()) Truncated();
  }
}

bool TXmlRecordSplitter::StartElement(const std::string& Name) {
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

bool TXmlRecordSplitter::EndElement() {
  int D = FDepth--;
  if (FPathDepth == D) {
    if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)])
      throw EXmlPathMissing("List index out of bounds (0)");
    FPathDepth = D - 1;
  }
  return FInRecord && D == FRecordDepth;
}

bool TXmlRecordSplitter::Finish() {
  FInRecord = false;
  FRecordFound = true;
  if (!FCountOnly) FBatchText.append(FBuf, FRecordStart, FPos - FRecordStart);
  return true;
}

size_t TXmlRecordScanBatches::NextRecords(pugi::xml_document& Doc, size_t Max) {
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
