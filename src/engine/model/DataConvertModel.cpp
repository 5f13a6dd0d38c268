/*
 * Gives every session model saving and loading by file name, built on its own Save and Load, and
 * works out which section a session file uses.
 */
#include "engine/model/DataConvertModel.h"

#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

void TDataConvertModel::SaveToFile(const std::string& FileName, const std::string& Section) {
  // The existing file is read first, and Save writes into that copy before UpdateFile; it does not
  // start from an empty document.
  TMyIniFile Ini = TMyIniFile::Load(FileName);
  Save(Ini, Section);
  Ini.UpdateFile();
}

void TDataConvertModel::LoadFromFile(const std::string& FileName, const std::string& Section) {
  Load(TMyIniFile::Load(FileName), Section);
}

std::string TDataConvertModel::DetectSection(const std::string& FileName) {
  return DetectSection(TMyIniFile::Load(FileName));
}

std::string TDataConvertModel::DetectSection(const TMyIniFile& Ini) {
  // Lower-cases the whole text so that "[LOAD]" matches as well. The search covers the entire
  // file, not only section headers.
  const std::string Text = TextUtil::LowerCase(Ini.Text());
  static const std::pair<const char*, const char*> MARKERS[] = {
      {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"}, {"[export]", "Export"}, {"[convert]", "Convert"}};
  // Markers are tried in the listed order, so a file that holds both "[load]" and "[convert]"
  // gives "Load". The result is "" when no marker is found.
  for (const auto& [Marker, Section] : MARKERS)
    if (Text.find(Marker) != std::string::npos) return Section;
  return "";
}
