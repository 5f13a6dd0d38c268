#include "engine/model/DataConvertModel.h"

#include <fstream>
#include <sstream>

#include "text/TextUtil.h"

std::string TDataConvertModel::DetectSection(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return "";
  std::ostringstream S;
  S << In.rdbuf();
  const std::string Text = TextUtil::LowerCase(S.str());
  static const std::pair<const char*, const char*> MARKERS[] = {
      {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"}, {"[export]", "Export"}, {"[convert]", "Convert"}};
  for (const auto& [Marker, Section] : MARKERS)
    if (Text.find(Marker) != std::string::npos) return Section;
  return "";
}
