#include "engine/session/XmlToDBSessionObjectFactory.h"

void TXmlToDBSessionObjectFactory::RegisterExtensions() {
  AddExtension(".xif", "XmlToTable");
  AddExtension(".xin", "XmlSetToTable");
}

void TXmlToDBSessionObjectFactory::RegisterSessionFileSettings() {
  AddSessionFileSetting("XmlToTable", {"SessionList", "1 To 1 Xml Import Session (*.xif)|*.xif", "xif", "Load"});
  AddSessionFileSetting("XmlSetToTable", {"NTo1SessionList", "N To 1 Xml Import Session (*.xin)|*.xin", "xin", "Load"});
}

void TXmlToDBSessionObjectFactory::RegisterTypeClasses() {
  AddSourceTypeClass("SourceUIPackage", "Xml", "XmlSourceUIPackage");
  AddSourceTypeClass("SourceOptions", "Xml", "XmlSourceOptions");
  AddSourceTypeClass("SourceController", "Xml", "XmlSourceController");
  AddSourceTypeClass("SourceSetChoiceUIPackage", "Xml", "FolderChoiceUIPackage");
  AddSourceTypeClass("SourceSetChoiceOptions", "Xml", "FolderChoiceOptions");
  AddSourceTypeClass("SourceSetChoiceController", "Xml", "FolderChoiceController");
  AddDestTypeClass("DestUIPackage", "Table", "TableDestUIPackage");
  AddDestTypeClass("DestOptions", "Table", "TableDestOptions");
  AddDestTypeClass("DestController", "Table", "TableDestController");
}

std::unique_ptr<TObject> TXmlToDBSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& Options) {
  if (Options.DestType == "Table") return CreateByBaseName("TableFieldMapController");
  return TConvertSessionObjectFactory::NewFieldMapController(Options);
}
