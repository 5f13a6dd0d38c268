#include "source/XmlReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "log/Log.h"
#include "source/XmlEncoding.h"
#include "source/XmlStream.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

//! Head of the file read by GetXmlRootName.
constexpr size_t ROOT_NAME_HEAD_BYTES = 1 << 20;
constexpr int ROOT_NAME_HEAD_LINES = 100;
//! Spellings of column keys remembered for the fast lookup; beyond this, misses are not remembered.
constexpr size_t MAX_REMEMBERED_SPELLINGS = 100000;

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

namespace {

//! Builds the whole document from the parser's events.
class TDocumentBuilder : public TXmlEventHandler {
public:
  explicit TDocumentBuilder(pugi::xml_document& Doc) : FDoc(Doc) {}
  void StartElement(const char* Name, const char** Attributes) override {
    if (!FBuilder.Building()) FBuilder.Begin(FDoc);
    FBuilder.StartElement(Name, Attributes);
  }
  void EndElement() override { FBuilder.EndElement(); }
  void Text(const char* Data, int Length) override { FBuilder.Text(Data, Length); }

private:
  pugi::xml_document& FDoc;
  TXmlTreeBuilder FBuilder;
};

}  // namespace

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromFile(const std::string& FileName) {
  auto Doc = std::make_unique<TXmlDocument>();
  TDocumentBuilder Builder(Doc->FDoc);
  TXmlStreamParser Parser(FileName, Builder);
  Load(Parser);
  return Doc;
}

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromBuffer(std::string_view Data, const std::string& Name) {
  char* Copy = static_cast<char*>(std::malloc(Data.size() + 1));
  if (!Copy) throw Exception("Out of memory parsing \"" + Name + "\"");
  std::memcpy(Copy, Data.data(), Data.size());
  TMallocBuffer Text = XmlBytesToUtf8(TMallocBuffer(Copy, Data.size()), Name);
  auto Doc = std::make_unique<TXmlDocument>();
  TDocumentBuilder Builder(Doc->FDoc);
  TXmlStreamParser Parser(Text.View(), Name, Builder);
  Load(Parser);
  return Doc;
}

void TXmlDocument::Load(TXmlStreamParser& Parser) {
  try {
    while (Parser.Run()) {
    }
  } catch (const EXmlNoRootElement&) {
    // A document without any element loads as an empty document; its reader reports that.
  }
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

std::string FileStamp(const std::string& FileName) {
  std::error_code Ec;
  auto T = fs::last_write_time(FileName, Ec);
  if (Ec) return "";
  auto Size = fs::file_size(FileName, Ec);
  if (Ec) return "";
  return std::to_string(T.time_since_epoch().count()) + "/" + std::to_string(Size);
}

std::string ChangedMessage(const std::string& FileName) { return "File \"" + FileName + "\" changed while it was read"; }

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
// TXmlRecordScan

//! A step of the data item path names no child element.
class EXmlPathMissing : public Exception {
public:
  using Exception::Exception;
};

//! One pass over a file that follows the data item path as document mode does (the first child of
//! each step's name, the root standing for the first step) and answers the record elements below
//! the container one at a time, as trees or skipped, or the container itself, or the names of the
//! container's children. A step that names no child fails like document mode.
class TXmlRecordScan : public TXmlEventHandler {
public:
  TXmlRecordScan(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
      : FParser(FileName, *this), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FFound(FSteps.size() + 1, false) {
    FParser.SetTextEnabled(false);
  }

  //! Goes on to the next record. With a Parent its tree is appended to Parent; without, the record
  //! is passed over. False when no record is left: the rest of the document has then been checked.
  bool NextRecord(pugi::xml_node Parent) {
    FMode = TMode::Records;
    FInto = Parent;
    FGot = false;
    while (!FGot)
      if (!FParser.Run()) return false;
    return true;
  }

  //! Parses the rest of the document and answers the number of records in it. Stop is looked at
  //! every CHECK_STOP_RECORDS records: true ends the pass early (the answer is then incomplete).
  int64_t CountRecords(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone = nullptr) {
    FMode = TMode::Count;
    FStop = &Stop;
    FBytesDone = BytesDone;
    while (FParser.Run() && !Stop.load(std::memory_order_relaxed)) {
    }
    if (BytesDone) BytesDone->store(FParser.BytesRead(), std::memory_order_relaxed);
    return FCounted;
  }

  //! The name of the element the data item path leads to, once the parse has passed its start.
  const std::string& ContainerName() const { return FContainerName; }

  //! Parses the whole document; the container's tree is appended to Parent. With HeadBytes, the
  //! parse ends at the first element end within the container past that many bytes of the file
  //! (Cut then tells so), leaving the elements read so far.
  void BuildContainer(pugi::xml_node Parent, uint64_t HeadBytes = 0) {
    FMode = TMode::Container;
    FInto = Parent;
    FHeadBytes = HeadBytes;
    while (!FCut && FParser.Run()) {
    }
  }

  //! Parses the whole document and answers the names of the container's child elements as runs of
  //! equal names: (name, length) in document order. With HeadBytes, the parse ends at the first
  //! element that starts past that many bytes of the file (Cut then tells so).
  std::vector<std::pair<std::string, int>> ChildRuns(uint64_t HeadBytes = 0) {
    FMode = TMode::ChildNames;
    FHeadBytes = HeadBytes;
    while (!FCut && FParser.Run()) {
    }
    return std::move(FRuns);
  }

  //! A head-bounded BuildContainer or ChildRuns stopped before the end of the document.
  bool Cut() const { return FCut; }
  //! Bytes of the file read so far (a piece ahead of the parse).
  uint64_t BytesRead() const { return FParser.BytesRead(); }
  //! Where the parse has got to in the text.
  uint64_t Offset() const { return FParser.Offset(); }

  void StartElement(const char* Name, const char** Attributes) override {
    int D = ++FDepth;
    if (FBuilder.Building()) {
      FBuilder.StartElement(Name, Attributes);
      return;
    }
    int Steps = static_cast<int>(FSteps.size());
    if (D == 0) {
      FPathDepth = 0;
      if (Steps == 0) ContainerStarts(Name, Attributes);
      return;
    }
    if (FMode == TMode::ChildNames && PastHead()) return;
    if (FPathDepth != D - 1) return;
    if (D - 1 < Steps) {
      if (!FFound[static_cast<size_t>(D - 1)] && SameName(Name, FSteps[static_cast<size_t>(D - 1)].c_str())) {
        FFound[static_cast<size_t>(D - 1)] = true;
        FPathDepth = D;
        if (D == Steps) ContainerStarts(Name, Attributes);
      }
      return;
    }
    // A child of the container.
    if (FMode == TMode::ChildNames) {
      if (!FRuns.empty() && FRuns.back().first == Name) ++FRuns.back().second;
      else FRuns.emplace_back(Name, 1);
    } else if (FMode == TMode::Count && !FRecordName.empty() && SameName(Name, FRecordName.c_str())) {
      if (++FCounted % CHECK_STOP_RECORDS == 0) {
        if (FBytesDone) FBytesDone->store(FParser.BytesRead(), std::memory_order_relaxed);
        if (FStop->load(std::memory_order_relaxed)) FParser.Pause();
      }
    } else if (FMode == TMode::Records && !FRecordName.empty() && SameName(Name, FRecordName.c_str())) {
      if (FInto) {
        BeginBuilding(FInto, Name, Attributes);
      } else {
        FGot = true;
        FParser.Pause();
      }
    }
  }

  void EndElement() override {
    int D = FDepth--;
    if (FBuilder.Building() && FBuilder.EndElement()) {
      FParser.SetTextEnabled(false);
      if (FMode == TMode::Records) {
        FGot = true;
        FParser.Pause();
      }
    }
    // A head-bounded container ends at the first element end past the head.
    if (FMode == TMode::Container && FBuilder.Building() && PastHead()) return;
    if (FPathDepth == D) {
      if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)])
        throw EXmlPathMissing("List index out of bounds (0)");
      FPathDepth = D - 1;
    }
  }

  void Text(const char* Data, int Length) override { FBuilder.Text(Data, Length); }

private:
  enum class TMode { Records, Container, ChildNames, Count };
  static constexpr int64_t CHECK_STOP_RECORDS = 4096;

  //! Past the head of a head-bounded parse: the parse stops (Cut).
  bool PastHead() {
    if (FHeadBytes == 0 || FParser.Offset() <= FHeadBytes) return false;
    FCut = true;
    FParser.Pause();
    return true;
  }

  void ContainerStarts(const char* Name, const char** Attributes) {
    FContainerName = Name;
    if (FMode == TMode::Container) BeginBuilding(FInto, Name, Attributes);
  }

  void BeginBuilding(pugi::xml_node Parent, const char* Name, const char** Attributes) {
    FBuilder.Begin(Parent);
    FBuilder.StartElement(Name, Attributes);
    FParser.SetTextEnabled(true);
  }

  TXmlStreamParser FParser;
  std::vector<std::string> FSteps;  // FSteps[d]: the name of the step child below depth d
  std::string FRecordName;
  std::vector<bool> FFound;         // the on-path element at depth d has met its step child
  int FDepth = -1;
  int FPathDepth = -1;              // depth of the deepest open element on the path
  TMode FMode = TMode::Records;
  pugi::xml_node FInto;
  bool FGot = false;
  TXmlTreeBuilder FBuilder;
  std::vector<std::pair<std::string, int>> FRuns;
  std::string FContainerName;
  int64_t FCounted = 0;
  const std::atomic<bool>* FStop = nullptr;
  std::atomic<uint64_t>* FBytesDone = nullptr;
  uint64_t FHeadBytes = 0;
  bool FCut = false;
};

// ---------------------------------------------------------------------------------------------
// TXmlRecordSplitter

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

namespace {

//! The number of records the light scanner finds, or nothing when it cannot follow the text (an
//! internal DTD subset, or text that is not well-formed): the strict pass must then count them.
std::optional<int64_t> CountRecordsLightly(const std::string& FileName, const std::vector<std::string>& Steps,
                                           const std::string& RecordName) {
  try {
    TXmlRecordSplitter Splitter(FileName, Steps, RecordName);
    return Splitter.CountRecords();
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.CountRecordsLightly: ") + E.what());
    return std::nullopt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXmlRecordReadAhead

//! The reading pass on a thread of its own: parsing and building the next records overlaps the
//! caller's work on the current one (converting and writing it). Records come out in document order;
//! they are handed over in batches, one document per batch, and at most MAX_BATCHES_AHEAD batches
//! wait, so memory stays bounded. The documents of batches read are handed back and reused, so that
//! their memory is released and taken again on the reading thread. An error comes out after the
//! records before it.
class TXmlRecordReadAhead {
public:
  static constexpr size_t BATCH_RECORDS = 64;
  static constexpr size_t MAX_BATCHES_AHEAD = 16;

  TXmlRecordReadAhead(std::string FileName, std::vector<std::string> Steps, std::string RecordName)
      : FFileName(std::move(FileName)), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FThread([this] { Produce(); }) {}
  TXmlRecordReadAhead(const TXmlRecordReadAhead&) = delete;
  TXmlRecordReadAhead& operator=(const TXmlRecordReadAhead&) = delete;
  ~TXmlRecordReadAhead() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  //! The next batch of records: a document whose top-level elements are the records, in document
  //! order, or nullptr when none is left. Rethrows the scan's error, again on every later call.
  std::unique_ptr<pugi::xml_document> NextBatch() {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return !FQueue.empty() || FDone; });
    if (FQueue.empty()) {
      if (FError) std::rethrow_exception(FError);
      return nullptr;
    }
    TBatch Batch = std::move(FQueue.front());
    FQueue.pop_front();
    Lock.unlock();
    FChanged.notify_all();
    return Batch;
  }

  //! Takes back a batch the caller is done with, for reuse.
  void Recycle(std::unique_ptr<pugi::xml_document> Batch) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FFree.push_back(std::move(Batch));
  }

private:
  //! A batch: its records are the document's top-level elements.
  using TBatch = std::unique_ptr<pugi::xml_document>;

  //! A document for the next batch: one handed back, or a new one.
  TBatch Take() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (!FFree.empty()) {
        TBatch Batch = std::move(FFree.back());
        FFree.pop_back();
        return Batch;
      }
    }
    return std::make_unique<pugi::xml_document>();
  }

  //! Hands Batch over; false when the reader stops.
  bool Hand(TBatch Batch) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return FQueue.size() < MAX_BATCHES_AHEAD || FStop; });
    if (FStop) return false;
    FQueue.push_back(std::move(Batch));
    Lock.unlock();
    FChanged.notify_all();
    return true;
  }

  //! Reads every batch of Source; false when the reader stops.
  template <class TSource>
  bool ProduceFrom(TSource& Source) {
    for (;;) {
      TBatch Batch = Take();
      if (Source.NextRecords(*Batch, BATCH_RECORDS) == 0) return true;
      if (!Hand(std::move(Batch))) return false;
    }
  }

  void Produce() {
    try {
      bool Split = true;
      try {
        TXmlRecordSplitter Splitter(FFileName, FSteps, FRecordName);
        if (!ProduceFrom(Splitter)) return;
      } catch (const EXmlNeedsFullParser&) {
        Split = false;  // raised before the first record
      }
      if (!Split) {
        TXmlRecordScanBatches Scan(FFileName, FSteps, FRecordName);
        if (!ProduceFrom(Scan)) return;
      }
    } catch (...) {
      std::lock_guard<std::mutex> Lock(FMutex);
      FError = std::current_exception();
    }
    std::lock_guard<std::mutex> Lock(FMutex);
    FDone = true;
    FChanged.notify_all();
  }

  std::string FFileName;
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TBatch> FQueue;
  std::vector<TBatch> FFree;  // documents of batches the caller is done with, for reuse
  std::exception_ptr FError;
  bool FDone = false;
  bool FStop = false;
  std::thread FThread;  // last: started once every other member is ready
};

// ---------------------------------------------------------------------------------------------
// TXmlCheckBehind

//! The strict pass of a deferred survey, on a thread of its own: parses the whole document as the
//! survey's own pass does (every well-formedness rule, the data item path) and expects the number of
//! records the light scanner counts (told by Expect, which may come while the pass runs). Its
//! verdict is kept: Await answers it again on every call.
class TXmlCheckBehind {
public:
  //! Stamp: the file's stamp when it was surveyed; an error met in a file that no longer bears it
  //! is reported as the change.
  TXmlCheckBehind(std::string FileName, std::vector<std::string> Steps, std::string RecordName, std::string Stamp)
      : FFileName(std::move(FileName)), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FStamp(std::move(Stamp)), FThread([this] { Run(); }) {}
  TXmlCheckBehind(const TXmlCheckBehind&) = delete;
  TXmlCheckBehind& operator=(const TXmlCheckBehind&) = delete;
  ~TXmlCheckBehind() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop.store(true);
    }
    FChanged.notify_all();
    FThread.join();
  }

  void Expect(int64_t Records) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FExpected = Records;
    }
    FChanged.notify_all();
  }

  bool Pending() const { return !FDone.load(std::memory_order_acquire); }

  void Await() {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return FDone.load(std::memory_order_acquire); });
    if (FError) std::rethrow_exception(FError);
  }

private:
  void Run() {
    std::exception_ptr Error;
    try {
      TXmlRecordScan Scan(FFileName, FSteps, FRecordName);
      const int64_t Records = Scan.CountRecords(FStop);
      std::unique_lock<std::mutex> Lock(FMutex);
      FChanged.wait(Lock, [&] { return FExpected || FStop.load(); });
      if (FStop.load()) throw Exception("The check of \"" + FFileName + "\" was stopped");
      // Both passes follow the same path through a well-formed text: a difference means the file
      // was rewritten between them.
      if (Records != *FExpected) throw Exception(ChangedMessage(FFileName));
    } catch (const EXmlPathMissing& E) {
      Error = std::make_exception_ptr(Exception(E.Message()));
    } catch (const EXmlNoRootElement&) {
      Error = std::make_exception_ptr(Exception("File \"" + FFileName + "\" maybe not a valid XML file."));
    } catch (...) {
      Error = std::current_exception();
    }
    if (Error && !FStop.load() && FileStamp(FFileName) != FStamp)
      Error = std::make_exception_ptr(Exception(ChangedMessage(FFileName)));
    std::lock_guard<std::mutex> Lock(FMutex);
    FError = Error;
    FDone.store(true, std::memory_order_release);
    FChanged.notify_all();
  }

  std::string FFileName;
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::string FStamp;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FDone{false};
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::optional<int64_t> FExpected;
  std::exception_ptr FError;
  std::thread FThread;  // last: started once every other member is ready
};

// ---------------------------------------------------------------------------------------------
// TXmlReader

TXmlReader::TXmlReader() { FHasColumnNamesFlag = true; }

TXmlReader::~TXmlReader() = default;

int TXmlReader::RowIndex() const { return FRowIndex; }

void TXmlReader::SetSublevel(int Value) {
  if (Value > MAX_SUBLEVEL)
    throw EConvertError("Sublevel " + std::to_string(Value) + " is deeper than the " + std::to_string(MAX_SUBLEVEL) +
                        " levels the XML reader walks.");
  FSublevel = Value;
}

std::string TXmlReader::PositionText() const { return " Row " + std::to_string(FRowIndex + FRowNumberOffset); }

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
    FetchColumnNames();
    FetchRecordValues();
    FSubRecordIndex = 0;
    FetchSubRecordValues();
  }
}

void TXmlReader::OpenFirst(int Count) {
  (void)Count;
  const bool Deferred = FDeferredCheck;
  FDeferredCheck = true;
  try {
    Open();
  } catch (...) {
    FDeferredCheck = Deferred;
    throw;
  }
  FDeferredCheck = Deferred;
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
      FContainer = FirstOf(FRecordNodes);
    }
    ChildrenNamed(FContainer, RecordName, FRecordNodes);
    FNoRecords = !RecordName.empty() && FRecordNodes.empty();
    if (FNoRecords) FNoRecordsNote = NoRecordsNote(RecordName, FContainer.name());
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.LocateDataItemContainer: ") + E.what());
    throw Exception(E.what());
  }
}

std::string TXmlReader::NoRecordsNote(const std::string& RecordName, const std::string& ContainerName) const {
  return "File \"" + FFileName + "\" holds no record: the data item path \"" + FDataItem + "\" finds no <" +
         RecordName + "> element below <" + ContainerName + ">.";
}

namespace {
//! Last-write time (to the nanosecond) and size: a file rewritten within the same second still
//! counts as changed. A file that cannot be read gives the empty stamp.
std::string FileStamp(const std::string& FileName);
std::vector<std::string> RecordOnParts(const std::string& RecordOn);
int SubRecordCountOf(pugi::xml_node Record, const std::vector<std::string>& Parts, std::vector<pugi::xml_node>& Found);
}  // namespace

void TXmlReader::SurveyStream() {
  TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + FDataItem);
  std::vector<std::string> Steps;
  std::string RecordName;
  ParseDataItem(Steps, RecordName);
  const std::string Stamp = FileStamp(FFileName);
  std::string Key = Stamp + '\n' + FFileName + '\n' + FDataItem + '\n' + FRecordOn;
  const bool Head = FHeadBytes > 0;
  if (Head) Key += "\nhead " + std::to_string(FHeadBytes) + " " + std::to_string(FHeadRecords);
  if (Key != FSurveyKey || !FSampleDoc) {
    FSurveyKey.clear();
    FCheck.reset();
    auto Samples = std::make_unique<pugi::xml_document>();
    pugi::xml_document Scratch;
    std::vector<std::string> Parts = FRecordOn.empty() ? std::vector<std::string>() : RecordOnParts(FRecordOn);
    std::vector<pugi::xml_node> Found;
    // The light scanner gets one try (it cannot follow every text); a small file is checked and
    // counted by this pass alone, which costs less than counting it again and checking it behind.
    std::error_code SizeError;
    const uintmax_t Size = fs::file_size(FFileName, SizeError);
    bool LightCountTried = !SizeError && Size < FDeferredCheckMinBytes;
    int64_t Records = 0;
    int64_t Rows = 0;
    bool NoRoot = false;
    bool ToEnd = true;
    std::string ContainerName;
    // In head mode the records shown are kept as well; a path without a record name finds no
    // record, which would take a pass over the whole file to learn.
    const int Keep = Head ? std::max(FHeadRecords, COLUMN_SAMPLE_RECORDS) : COLUMN_SAMPLE_RECORDS;
    const bool ScanRecords = !(Head && RecordName.empty());
    try {
      TXmlRecordScan Scan(FFileName, Steps, RecordName);
      while (ScanRecords) {
        // The first records are kept for column discovery; later ones are built only to count
        // their record-on elements.
        bool Sample = Records < Keep;
        if (!Sample && Head && Scan.Offset() > static_cast<uint64_t>(FHeadBytes)) {
          ToEnd = false;
          break;
        }
        if (!Sample && FDeferredCheck && Parts.empty() && !LightCountTried && !Head) {
          LightCountTried = true;
          // The samples are in: the light scanner counts the records while the strict pass starts
          // over on a thread of its own, to go on behind the reading.
          auto Check = std::make_unique<TXmlCheckBehind>(FFileName, Steps, RecordName, Stamp);
          if (std::optional<int64_t> Counted = CountRecordsLightly(FFileName, Steps, RecordName)) {
            Records = *Counted;
            Check->Expect(Records);
            FCheck = std::move(Check);
            break;
          }
        }
        if (!Sample && !Parts.empty()) Scratch.reset();
        pugi::xml_node Into = Sample ? pugi::xml_node(*Samples) : Parts.empty() ? pugi::xml_node() : pugi::xml_node(Scratch);
        if (!Scan.NextRecord(Into)) break;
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
      throw Exception(E.Message());
    }
    if (NoRoot || (!Samples->first_child() && RecordName.empty()))
      throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
    FSurveyRecords = static_cast<int>(std::min<int64_t>(Records, INT32_MAX));
    FSurveyRows = Rows;
    FSurveyToEnd = ToEnd;
    FSampleDoc = std::move(Samples);
    FSurveyKey = Key;
    FSurveyStamp = Stamp;
    FSurveyContainerName = ContainerName;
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
  // back starts it again.
  if (static_cast<size_t>(FSurveyRecords) > Samples && (!FReadAhead || FScanIndex > FRecordIndex)) {
    FStreamRecord = pugi::xml_node();
    FReadAhead.reset();
    std::vector<std::string> Steps;
    std::string RecordName;
    ParseDataItem(Steps, RecordName);
    FReadAhead = std::make_unique<TXmlRecordReadAhead>(FFileName, std::move(Steps), std::move(RecordName));
    FScanIndex = 0;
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

bool IsTextNode(pugi::xml_node N) { return N.type() == pugi::node_pcdata || N.type() == pugi::node_cdata; }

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
  const char* Own = Node.value();
  if (!C) {
    StoreText(Values, Column, Own, true);
    return;
  }
  if (!*Own && !C.next_sibling() && IsTextNode(C)) {
    // One text child, read where it stands.
    StoreText(Values, Column, C.value(), true);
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
  TWalkLevel Guard(FWalkLevel);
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

std::string_view TXmlReader::FieldText(int Index) const {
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
  if (Index == FColumnNames.Count() && FFileNameAsColumn) Out = Value(Index);
  else Out.assign(FieldText(Index));
}

bool TXmlReader::TryDataItem(const std::string& Path) {
  FDataItem = Path;
  Open();
  int N = FColumnNames.Count();
  Close();
  return N > 0;
}

void TXmlReader::ReadRootName() { FRootName = GetXmlRootName(FFileName); }

void TXmlReader::SetHeadLimit(int64_t Bytes, int Records) {
  FHeadBytes = std::max<int64_t>(Bytes, 0);
  FHeadRecords = std::max(Records, 0);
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
  } catch (const EXmlPathMissing& E) {
    throw Exception(E.Message());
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
    throw Exception(E.Message());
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
