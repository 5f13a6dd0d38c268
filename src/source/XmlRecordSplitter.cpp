#include "source/XmlRecordSplitter.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int64_t TXmlRecordSplitter::CountRecords(const std::atomic<bool>* Stop, std::atomic<uint64_t>* BytesDone,
                                         bool RequireEnd) {
  FCountOnly = true;
  int64_t Records = 0;
  while (NextRecordText()) {
    if (++Records % CHECK_STOP_RECORDS != 0) continue;
    if (BytesDone) BytesDone->store(BytesRead(), std::memory_order_relaxed);
    if (Stop && Stop->load(std::memory_order_relaxed)) return Records;
  }
  if (BytesDone) BytesDone->store(BytesRead(), std::memory_order_relaxed);
  if (RequireEnd && FDepth >= 0) Truncated();
  return Records;
}

std::optional<TXmlRecordSplitter::TPlace> TXmlRecordSplitter::Place() const {
  if (!FText || FPending || FInRecord) return std::nullopt;
  return TPlace{FDropped + FPos, FDepth, FPathDepth, FFound, FRecordFound};
}

void TXmlRecordSplitter::DropScanned() {
  FDropped += FPos;
  FBuf.DropFront(FPos);
  FPos = 0;
}

uint64_t TXmlRecordSplitter::BytesRead() const {
  if (FDecoder) return FDecoder->BytesRead();
  return FTextTaken ? FText->View().size() : FDropped;
}

size_t TXmlRecordSplitter::NextRecords(pugi::xml_document& Doc, size_t Max) {
  if (FPending) std::rethrow_exception(FPending);
  if (!FRecordName.empty() && !FNoCutting) {
    // First try: each record ends at the first end tag that bears its name, found without looking
    // at the tags inside it. That is the record's own end tag unless the name comes up again inside
    // the record (in a nested element, a comment, a CDATA section, a processing instruction or an
    // attribute value); then the text cut there leaves an element or a section open, and the batch
    // does not parse. Should anything go wrong, the batch is read again from where it started, tag
    // by tag.
    if (!FInRecord && !FHoldText && FPos >= CHUNK_BYTES) {
      DropScanned();
    }
    const TScanState Start = State();
    FHoldText = true;
    FCutAtEndTag = true;
    try {
      FBatchText.clear();
      FBatchEnds.clear();
      // The text read is held until the batch has parsed: a batch of large records ends early.
      while (FBatchEnds.size() < Max && FBatchText.size() < MAX_HELD_BATCH_BYTES && NextRecordText())
        FBatchEnds.push_back(FBatchText.size());
      FHoldText = false;
      FCutAtEndTag = false;
      if (FBatchEnds.empty()) {
        Doc.reset();
        return 0;
      }
      // Parsed in place: the document takes the text over, whatever the parse's outcome.
      const size_t Size = FBatchText.size();
      const unsigned Options = ParseOptions();
      if (Doc.load_buffer_inplace_own(FBatchText.Release(), Size, Options, pugi::encoding_utf8) && CutsHeld(Doc))
        return FBatchEnds.size();
    } catch (...) {
    }
    FHoldText = false;
    FCutAtEndTag = false;
    // A file whose records cannot be cut so is read tag by tag from here on.
    FNoCutting = true;
    Restore(Start);
  }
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

bool TXmlRecordSplitter::CutsHeld(const pugi::xml_document& Doc) const {
  // A cut inside a record (in a CDATA section, say) may still leave a text that parses, with other
  // elements than the records: each record must be an element of its own, starting where it was cut.
  size_t Start = 0;
  size_t I = 0;
  for (pugi::xml_node N = Doc.first_child(); N; N = N.next_sibling(), ++I) {
    if (I == FBatchEnds.size() || N.type() != pugi::node_element ||
        N.offset_debug() != static_cast<ptrdiff_t>(Start + 1))
      return false;
    Start = FBatchEnds[I];
  }
  return I == FBatchEnds.size();
}

TXmlRecordSplitter::TBatchText::~TBatchText() {
  if (FData) pugi::get_memory_deallocation_function()(FData);
}

char* TXmlRecordSplitter::TBatchText::Release() {
  // Never null, even for no text: the parser owns what it is given.
  if (!FData) Reserve(1);
  char* Text = FData;
  FLastCapacity = FCapacity;
  FData = nullptr;
  FSize = FCapacity = 0;
  return Text;
}

void TXmlRecordSplitter::TBatchText::Reserve(size_t Count) {
  const size_t Capacity = std::max({Count, FCapacity * 2, FLastCapacity});
  char* Data = static_cast<char*>(pugi::get_memory_allocation_function()(Capacity));
  if (!Data) throw std::bad_alloc();
  if (FSize > 0) std::memcpy(Data, FData, FSize);
  if (FData) pugi::get_memory_deallocation_function()(FData);
  FData = Data;
  FCapacity = Capacity;
}

TXmlRecordSplitter::TScanState TXmlRecordSplitter::State() const {
  return {FPos, FDepth, FPathDepth, FInRecord, FRecordStart, FRecordDepth, FFound, FRecordFound};
}

void TXmlRecordSplitter::Restore(const TScanState& S) {
  FPos = S.Pos;
  FDepth = S.Depth;
  FPathDepth = S.PathDepth;
  FInRecord = S.InRecord;
  FRecordStart = S.RecordStart;
  FRecordDepth = S.RecordDepth;
  FFound = S.Found;
  FRecordFound = S.RecordFound;
}

size_t TXmlRecordSplitter::RecordEndTagEnd(size_t From) {
  // "</" + the record name + blanks + ">"; a candidate ("</" and the name's first character) is
  // looked for sixteen bytes at a time.
  const size_t NameSize = FRecordName.size();
  size_t P = From;
  for (;;) {
    const char* B = FBuf.Data();
    const size_t Size = FBuf.Size();
    size_t Candidate = std::string::npos;
#if defined(__SSE2__)
    const __m128i Lt = _mm_set1_epi8('<'), Slash = _mm_set1_epi8('/'), Initial = _mm_set1_epi8(FRecordName[0]);
    for (; P < Size; P += 16) {
      const __m128i First = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + P));
      const __m128i Second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + P + 1));
      const __m128i Third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + P + 2));
      const __m128i Hits = _mm_and_si128(_mm_cmpeq_epi8(First, Lt),
                                         _mm_and_si128(_mm_cmpeq_epi8(Second, Slash), _mm_cmpeq_epi8(Third, Initial)));
      if (unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Hits))) {
        Candidate = P + static_cast<size_t>(__builtin_ctz(Mask));
        break;
      }
    }
#else
    for (; P < Size; ++P)
      if (B[P] == '<' && B[P + 1] == '/' && B[P + 2] == FRecordName[0]) {
        Candidate = P;
        break;
      }
#endif
    if (Candidate == std::string::npos || Candidate + 2 >= Size) {
      // None in the text read (a candidate at its last bytes was matched against bytes behind it).
      P = std::max(From, Size > 1 ? Size - 2 : 0);
      if (!More()) Truncated();
      continue;
    }
    // The name, the blanks and the ">" behind the candidate.
    size_t At = Candidate + 2;
    if (!Need(At, NameSize + 1)) Truncated();
    if (std::memcmp(FBuf.Data() + At, FRecordName.data(), NameSize) == 0) {
      At += NameSize;
      for (;;) {
        if (At == FBuf.Size() && !More()) Truncated();
        const unsigned char C = static_cast<unsigned char>(FBuf[At]);
        if (C == '>') return At + 1;
        if (C != ' ' && C != '\t' && C != '\r' && C != '\n') break;
        ++At;
      }
    }
    P = Candidate + 1;
  }
}

namespace {

//! True when the N bytes at Text hold Mark right after a "<".
bool HasMarkup(const char* Text, size_t N, char Mark) {
  const char* End = Text + N;
  for (const char* P = Text; P < End; ++P) {
    P = static_cast<const char*>(std::memchr(P, Mark, static_cast<size_t>(End - P)));
    if (!P) return false;
    if (P > Text && P[-1] == '<') return true;
  }
  return false;
}

}  // namespace

unsigned TXmlRecordSplitter::ParseOptions() const {
  if (FKeepBlankText) return PARSE_OPTIONS;
  // Only a comment, a CDATA section or a processing instruction ("<!", "<?"; a record holds no
  // declaration) splits an element's text into pieces, between which blank text is part of the
  // value. Without them, blank text stands only between elements or fills an element alone, where
  // the reader, trimming, makes no value of it.
  const char* Text = FBatchText.data();
  const size_t N = FBatchText.size();
  if (HasMarkup(Text, N, '!') || HasMarkup(Text, N, '?')) return PARSE_OPTIONS;
  return PARSE_OPTIONS & ~static_cast<unsigned>(pugi::parse_ws_pcdata);
}

size_t TXmlRecordSplitter::Parse(pugi::xml_document& Doc) {
  const unsigned Options = ParseOptions();
  pugi::xml_parse_result R = Doc.load_buffer(FBatchText.data(), FBatchText.size(), Options, pugi::encoding_utf8);
  if (R) return FBatchEnds.size();
  // The first record that fails on its own is where reading them one by one stops.
  pugi::xml_document One;
  size_t Start = 0;
  for (size_t I = 0; I < FBatchEnds.size(); ++I) {
    pugi::xml_parse_result ROne = One.load_buffer(FBatchText.data() + Start, FBatchEnds[I] - Start, Options,
                                                  pugi::encoding_utf8);
    if (!ROne) {
      Exception Error("Error parsing XML \"" + FName + "\": " + ROne.description());
      if (I == 0) throw Error;
      FPending = std::make_exception_ptr(Error);
      R = Doc.load_buffer(FBatchText.data(), FBatchEnds[I - 1], Options, pugi::encoding_utf8);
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
    if (!FInRecord && !FHoldText && FPos >= CHUNK_BYTES) {
      DropScanned();
    }
    size_t Lt = FindChar('<', FPos);
    if (Lt == std::string::npos) return false;
    if (!Need(Lt, 2)) Truncated();
    char C = FBuf[Lt + 1];
    if (C == '/') {
      size_t Gt = FindChar('>', Lt + 2);
      if (Gt == std::string::npos) Truncated();
      FPos = Gt + 1;
      if (EndElement()) return Finish();
    } else if (C == '!') {
      if (Need(Lt, 4) && std::memcmp(FBuf.Data() + Lt, "<!--", 4) == 0) {
        FPos = Skip("-->", Lt + 4);
      } else if (Need(Lt, 9) && std::memcmp(FBuf.Data() + Lt, "<![CDATA[", 9) == 0) {
        FPos = Skip("]]>", Lt + 9);
      } else {
        size_t End = Skip(">", Lt + 2);
        if (FBuf.View().find('[', Lt) < End) {
          // Past the first record this cannot be the document Open checked; starting again with
          // the full parser would give the records found so far a second time.
          if (FRecordFound) Truncated();
          throw EXmlNeedsFullParser("internal DTD subset");
        }
        FPos = End;
      }
    } else if (C == '?') {
      FPos = Skip("?>", Lt + 2);
    } else {
      // Inside a record the name matters to nobody: only the depth is followed (a name holds
      // no quote nor ">", so the tag's end is found from its start).
      size_t P;
      if (FInRecord) {
        P = TagEndAt(Lt + 1);
        ++FDepth;
      } else {
        size_t NameEnd = NameEndAt(Lt + 1);
        P = TagEndAt(NameEnd);
        if (StartElement(std::string_view(FBuf.Data() + Lt + 1, NameEnd - Lt - 1))) {
          FInRecord = true;
          FRecordStart = Lt;
          FRecordDepth = FDepth;
          if (FCutAtEndTag && FBuf[P - 1] != '/') {
            FPos = RecordEndTagEnd(P + 1);
            FDepth = FRecordDepth - 1;
            return Finish();
          }
        }
      }
      FPos = P + 1;
      if (FBuf[P - 1] == '/' && EndElement()) return Finish();
    }
  }
}

size_t TXmlRecordSplitter::NameEndAt(size_t From) {
  for (;;) {
    const char* B = FBuf.Data();
    const size_t Size = FBuf.Size();
    for (size_t P = From; P < Size; ++P) {
      unsigned char N = static_cast<unsigned char>(B[P]);
      if (N <= 32 || N == '/' || N == '>') return P;
    }
    From = Size;
    if (!More()) Truncated();
  }
}

size_t TXmlRecordSplitter::TagEndAt(size_t From) {
  // The tag ends at the first ">" outside quoted attribute values.
  size_t P = From;
  for (;;) {
    if (P == FBuf.Size() && !More()) Truncated();
    const char* B = FBuf.Data();
    const size_t Size = FBuf.Size();
    char Q = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, as FindChar.
    const __m128i Gt = _mm_set1_epi8('>'), Double = _mm_set1_epi8('"'), Single = _mm_set1_epi8('\'');
    for (; P < Size; P += 16) {
      const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + P));
      const __m128i Hits = _mm_or_si128(_mm_cmpeq_epi8(Block, Gt),
                                        _mm_or_si128(_mm_cmpeq_epi8(Block, Double), _mm_cmpeq_epi8(Block, Single)));
      if (unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Hits))) {
        const size_t At = P + static_cast<size_t>(__builtin_ctz(Mask));
        if (At >= Size) {
          P = Size;
          break;
        }
        P = At;
        Q = B[At];
        break;
      }
    }
    if (P > Size) P = Size;
#else
    for (; P < Size; ++P) {
      char Here = B[P];
      if (Here == '>' || Here == '"' || Here == '\'') {
        Q = Here;
        break;
      }
    }
#endif
    if (Q == '>') return P;
    if (Q) {
      // Reading on to the closing quote may move the text: it is looked at again from there.
      P = FindChar(Q, P + 1);
      if (P == std::string::npos) Truncated();
      ++P;
    }
  }
}

bool TXmlRecordSplitter::More() {
  if (!FDecoder) {
    // The text read before is read where it lies, whole (from the place the splitter starts at).
    static_assert(TText::SLACK <= TXmlFileText::ZERO_TAIL, "a search may look at a block past the text's end");
    if (FTextTaken) return false;
    FTextTaken = true;
    const std::string_view Text = FText->View().substr(std::min<size_t>(FDropped, FText->View().size()));
    FBuf.Borrow(Text);
    return !Text.empty();
  }
  // A small file's chunk is the file: no large buffer is filled in for it.
  const size_t Chunk = FDecoder->ReadChunkBytes();
  // The room left behind the text is read into first (a file read whole leaves some for the read
  // that finds its end).
  size_t Cap = FBuf.Spare() >= TText::MIN_READ ? FBuf.Spare() : Chunk;
  size_t N = FDecoder->Read(FBuf.Room(Cap), Cap);
  FBuf.Grow(N);
  return N > 0;
}

char* TXmlRecordSplitter::TText::Room(size_t Count) {
  if (FCapacity - FSize < Count + SLACK) {
    size_t Capacity = std::max(FSize + Count + SLACK + MIN_READ, FCapacity * 2);
    auto Data = std::make_unique_for_overwrite<char[]>(Capacity);
    if (FSize > 0) std::memcpy(Data.get(), FData.get(), FSize);
    FData = std::move(Data);
    FText = FData.get();
    FCapacity = Capacity;
  }
  return FData.get() + FSize;
}

void TXmlRecordSplitter::TText::DropFront(size_t Count) {
  FSize -= Count;
  if (Borrowed()) {
    FText += Count;  // the text held elsewhere stays as it is
    return;
  }
  std::memmove(FData.get(), FData.get() + Count, FSize);
  std::memset(FData.get() + FSize, 0, SLACK);
}

bool TXmlRecordSplitter::Need(size_t At, size_t Count) {
  while (FBuf.Size() < At + Count)
    if (!More()) return false;
  return true;
}

size_t TXmlRecordSplitter::FindChar(char C, size_t From) {
  for (;;) {
    const char* B = FBuf.Data();
    const size_t Size = FBuf.Size();
#if defined(__SSE2__)
    // Sixteen bytes at a time; the block at the text's end reaches into the slack behind it.
    const __m128i Wanted = _mm_set1_epi8(C);
    for (size_t P = From; P < Size; P += 16) {
      const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + P));
      if (unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Block, Wanted)))) {
        const size_t At = P + static_cast<size_t>(__builtin_ctz(Mask));
        if (At < Size) return At;
        break;
      }
    }
#else
    if (From < Size) {
      if (const void* Q = std::memchr(B + From, C, Size - From)) return static_cast<size_t>(static_cast<const char*>(Q) - B);
    }
#endif
    From = Size;
    if (!More()) return std::string::npos;
  }
}

size_t TXmlRecordSplitter::Skip(const char* Mark, size_t From) {
  size_t Len = std::strlen(Mark);
  for (;;) {
    size_t P = FBuf.View().find(Mark, From);
    if (P != std::string::npos) return P + Len;
    From = FBuf.Size() >= Len ? FBuf.Size() - Len + 1 : 0;
    if (!More()) Truncated();
  }
}

bool TXmlRecordSplitter::StartElement(std::string_view Name) {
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
  // An end tag behind the root element's: not the text that was checked.
  if (FDepth < 0) Truncated();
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
  if (!FCountOnly) FBatchText.append(FBuf.Data() + FRecordStart, FPos - FRecordStart);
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

int64_t TXmlRecordScanBatches::SkipRecords(int64_t Count) {
  int64_t Skipped = 0;
  while (Skipped < Count && FScan.NextRecord(pugi::xml_node())) ++Skipped;
  return Skipped;
}
