#include "engine/model/DataConvertModel.h"

#include "engine/model/MyIniFile.h"
#include "text/TextUtil.h"

std::string TDataConvertModel::DetectSection(const std::string& FileName) {
  std::string Raw;
  try {
    Raw = TMyIniFile::ReadText(FileName);
  } catch (const std::exception&) {
    return "";
  }
  const std::string Text = TextUtil::LowerCase(Raw);
  static const std::pair<const char*, const char*> MARKERS[] = {
      {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"}, {"[export]", "Export"}, {"[convert]", "Convert"}};
  for (const auto& [Marker, Section] : MARKERS)
    if (Text.find(Marker) != std::string::npos) return Section;
  return "";
}
