#pragma once
// Parsed XML documents: one document, the process-wide cache of them, and the root name read from
// the head of a file.
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "source/XmlStream.h"
#include "textfile/TextFileInfo.h"  // FileStamp

//! One parsed document. The parser's buffer lives inside the document; names and values point into it.
class TXmlDocument {
public:
  //! Loads FileName: a BOM or the XML declaration decides the encoding (UTF-8, UTF-16, UTF-32, and
  //! any encoding iconv knows). Raises Exception with the parser's message and position when the
  //! document is not well-formed. A file without any element gives a document without root.
  static std::unique_ptr<TXmlDocument> LoadFromFile(const std::string& FileName);
  //! Same for an in-memory text (used by tests and by downloads that are already in memory).
  static std::unique_ptr<TXmlDocument> LoadFromBuffer(std::string_view Data, const std::string& Name);

  //! The first top-level element, or an empty node.
  pugi::xml_node RootElement() const;
  pugi::xml_document& Doc() { return FDoc; }

private:
  static void Load(TXmlStreamParser& Parser);

  pugi::xml_document FDoc;
};

//! Process-wide cache of parsed documents keyed by file name, at most
//! MAX_DOCUMENTS; a document is parsed again when its file's last-write time (or size) changed. File
//! names are compared exactly, as the file system does. The cache's operations are serialised; a
//! reader itself is used by one thread at a time.
class TXmlDocCache {
public:
  static constexpr int MAX_DOCUMENTS = 21;

  //! The parsed document of FileName, parsing it when it is not cached or its file changed. Shared:
  //! a reader that holds it keeps it alive after the cache evicted or replaced it.
  static std::shared_ptr<TXmlDocument> GetDocument(const std::string& FileName);
  //! Frees every cached document.
  static void Clear();
  //! Number of documents held (for tests and diagnostics).
  static int Count();
  //! True when FileName is cached (for tests and diagnostics).
  static bool Contains(const std::string& FileName);
};

//! The root element's name read from the head of the file without parsing the whole document, or "".
std::string GetXmlRootName(const std::string& FileName);

//! The message of a file that changed while it was read.
std::string ChangedMessage(const std::string& FileName);
