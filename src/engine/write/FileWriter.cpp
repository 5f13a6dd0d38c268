#include "engine/write/FileWriter.h"

#include <fmt/format.h>
#include <ctime>

#include "text/TextUtil.h"
#include "typing/TableStruct.h"

void TFileWriter::InitBySourceTableStruct(const TTableStruct& SourceStruct) {
  TableName = SourceStruct.Table();
  const std::vector<std::string>& Names = SourceStruct.FieldNames().Items();
  if (FieldNames.empty()) FieldNames = Names;
  SourceFieldNames = Names;
  FieldTypes.clear();
  for (const auto& [Name, Type] : SourceStruct.FieldTypes())
    if (!Name.empty()) FieldTypes[Name] = Type;
}

void TFileWriter::SetSourceFields(const TTableStruct& SourceStruct) {
  FieldNames = SourceStruct.FieldNames().Items();
}

std::string TFileWriter::ExpandDatePlaceholders(const std::string& Pattern, long long T) {
  if (Pattern.find('#') == std::string::npos) return Pattern;
  std::time_t Tt = static_cast<std::time_t>(T);
  std::tm Tm {};
  localtime_r(&Tt, &Tm);
  auto Two = [](int V) { return fmt::format("{:02d}", V); };
  const std::string Year = fmt::format("{:04d}", Tm.tm_year + 1900);
  std::string S = TextUtil::ReplaceAllText(Pattern, "#yyyy#", Year);
  S = TextUtil::ReplaceAllText(S, "#mm#", Two(Tm.tm_mon + 1));
  S = TextUtil::ReplaceAllText(S, "#dd#", Two(Tm.tm_mday));
  S = TextUtil::ReplaceAllText(S, "#hh#", Two(Tm.tm_hour));
  S = TextUtil::ReplaceAllText(S, "#mi#", Two(Tm.tm_min));
  S = TextUtil::ReplaceAllText(S, "#ss#", Two(Tm.tm_sec));
  return S;
}

void TFileWriter::SetFileName(const std::string& Pattern) {
  FFileNamePattern = Pattern;
  FFileName = ExpandDatePlaceholders(Pattern, static_cast<long long>(std::time(nullptr)));
}
