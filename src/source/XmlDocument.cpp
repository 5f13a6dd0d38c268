/*
 * Loads XML into pugixml documents, caches them per file name, and reads a root element's name
 * from a file's head. Both loaders hand a TDocumentBuilder over the document to a TXmlStreamParser
 * and run it to the end in Load. GetDocument keeps entries in insertion order under one mutex,
 * evicting the oldest beyond MAX_DOCUMENTS and reparsing when the file's stamp differs or is
 * empty. GetXmlRootName only scans text, skipping the declaration, comments and DOCTYPE up to the
 * first tag.
 */
#include "source/XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>

#include "source/XmlEncoding.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

//! Head of the file read by GetXmlRootName.
constexpr size_t ROOT_NAME_HEAD_BYTES = 1 << 20;
constexpr int ROOT_NAME_HEAD_LINES = 100;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXmlDocument

namespace {

//! Builds the whole document from the parser's events.
class TDocumentBuilder : public TXmlEventHandler {
public:
  explicit TDocumentBuilder(pugi::xml_document& Doc) : FDoc(Doc) {}
  // The tree builder begins at the first element, so a text without elements never starts one.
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

// The spare byte keeps an empty text from reaching malloc(0), which may return null and would then
// read as out of memory. XmlBytesToUtf8 takes the copy and chooses its encoding as for a file.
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

// Run is called until it returns false. Any error other than a missing root propagates, and the
// loader's unique_ptr then frees the partial document.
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

// Function-local statics are built on first use. The list's front is the oldest insertion, since
// lookups never move entries.
std::list<TCacheEntry>& CacheEntries() {
  static std::list<TCacheEntry> Entries;
  return Entries;
}

//! Guards the cache should a reader ever run beside the user interface's thread.
std::mutex& CacheLock() {
  static std::mutex Lock;
  return Lock;
}

}  // namespace

std::string ChangedMessage(const std::string& FileName) { return "File \"" + FileName + "\" changed while it was read"; }

std::shared_ptr<TXmlDocument> TXmlDocCache::GetDocument(const std::string& FileName) {
  std::lock_guard<std::mutex> Guard(CacheLock());
  auto& Entries = CacheEntries();
  // The stamp is taken before parsing, so a file that changes during the parse looks changed at
  // the next call and is parsed again.
  std::string Stamp = FileStamp(FileName);
  auto It = std::find_if(Entries.begin(), Entries.end(), [&](const TCacheEntry& E) { return E.FileName == FileName; });
  if (It == Entries.end()) {
    // The parse comes before any eviction, so a failing parse leaves the cache as it was. With 21
    // entries, one is dropped and the new one makes 21 again.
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
    // Any Exception while reading or converting the head gives no name.
    Text = std::string(ReadXmlFileAsUtf8(FileName, ROOT_NAME_HEAD_BYTES).View());
  } catch (const Exception&) {
    return "";
  }
  // The first 100 lines.
  size_t Pos = 0;
  // Pos ends past the 100th line feed, or at npos when there are fewer lines. "a\nb\nc" reaches
  // npos on the third search and is kept whole.
  for (int L = 0; L < ROOT_NAME_HEAD_LINES && Pos != std::string::npos; ++L) {
    Pos = Text.find('\n', Pos);
    if (Pos != std::string::npos) ++Pos;
  }
  if (Pos != std::string::npos) Text.resize(Pos);
  std::string Head = TextUtil::Trim(Text);
  if (Head.empty()) return "";

  // With Mark missing the rest is empty, so an unterminated declaration or comment yields "".
  auto After = [](const std::string& S, const std::string& Mark) {
    size_t P = S.find(Mark);
    return P == std::string::npos ? std::string() : S.substr(P + Mark.size());
  };
  auto SkipComments = [&]() {
    while (Head.rfind("<!--", 0) == 0) Head = TextUtil::Trim(After(Head, "-->"));
  };
  if (Head.rfind("<?xml", 0) == 0) Head = TextUtil::Trim(After(Head, "?>"));
  SkipComments();
  // An internal subset may hold ">". In "<!DOCTYPE r [<!ENTITY e 'x'>]><r>" the text before the
  // first ">" holds "[", so the head skips past "]" and then ">", leaving "<r>".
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
  // For "r a='1'>" the name is "r"; with no ending character the rest is returned whole.
  return End == std::string::npos ? Head : Head.substr(0, End);
}
