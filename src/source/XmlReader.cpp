#include "source/XmlReader.h"

#include "text/Exception.h"

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromFile(const std::string& FileName) {
  throw Exception("TXmlDocument.LoadFromFile: not written yet");
}
std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromBuffer(std::string_view, const std::string&) {
  throw Exception("TXmlDocument.LoadFromBuffer: not written yet");
}
pugi::xml_node TXmlDocument::RootElement() const { return FDoc.document_element(); }

TXmlDocument* TXmlDocCache::GetDocument(const std::string&) { return nullptr; }
void TXmlDocCache::Clear() {}
int TXmlDocCache::Count() { return 0; }
bool TXmlDocCache::Contains(const std::string&) { return false; }
std::string GetXmlRootName(const std::string&) { return ""; }

TXmlReader::TXmlReader() { FHasColumnNamesFlag = true; }
TXmlReader::~TXmlReader() = default;
int TXmlReader::RowIndex() const { return FRowIndex; }
std::string TXmlReader::PositionText() const { return " Row " + std::to_string(FRowIndex + 1); }
void TXmlReader::Open() { throw Exception("TXmlReader.Open: not written yet"); }
void TXmlReader::Close() {}
void TXmlReader::GotoIndex(int) {}
bool TXmlReader::HasNext() const { return false; }
void TXmlReader::Next() {}
int TXmlReader::RowCount() const { return FRowCount; }
std::string TXmlReader::FieldValue(int) const { return ""; }
bool TXmlReader::TryDataItem(const std::string&) { return false; }
void TXmlReader::ReadRootName() {}
void TXmlReader::FetchChildNames() {}
std::vector<int> TXmlReader::FindRunStarts(pugi::xml_node, int) { return {}; }
