/*
 * Holds a session's conversion kind and works out its shape. FromConvertType, FromFile and Clone
 * create objects. SplitConvertType fills SourceType and DestType from the combined ConvertType.
 * IsSetType and the shape tests read only those two fields. Reading from a file first picks the
 * section with DetectSection, then loads the four keys through the shared key table.
 */
#include "engine/model/ConvertTypeOptions.h"

#include <filesystem>

#include "textfile/IniKeys.h"

namespace {

std::string AbsoluteName(const std::string& FileName) {
  std::error_code Ec;
  // The error_code overload does not throw. On a filesystem error the name given is returned
  // unchanged.
  std::filesystem::path P = std::filesystem::absolute(FileName, Ec);
  return Ec ? FileName : P.string();
}

}  // namespace

const TIniKeys<TConvertTypeOptions>& TConvertTypeOptions::Keys() {
  static const TIniKeys<TConvertTypeOptions> KEYS = {
      IniKeys::Text("ConvertType", &TConvertTypeOptions::ConvertType),
      IniKeys::Text("SourceType", &TConvertTypeOptions::SourceType),
      IniKeys::Text("DestType", &TConvertTypeOptions::DestType),
      IniKeys::Text("SourceStoreType", &TConvertTypeOptions::SourceStoreType),
  };
  return KEYS;
}

void TConvertTypeOptions::Save(TMyIniFile& Ini, const std::string& Section) { SaveKeys(Keys(), *this, Ini, Section); }

void TConvertTypeOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TConvertTypeOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

bool TConvertTypeOptions::SplitConvertType(const std::string& ConvertType, std::string& SourceType,
                                           std::string& DestType) {
  // Splits at the first "To": "XmlSetToOracle" gives "XmlSet" and "Oracle". An empty side is kept
  // as it is: "ToX" gives "" and "X".
  size_t P = ConvertType.find("To");
  if (P == std::string::npos) return false;
  SourceType = ConvertType.substr(0, P);
  DestType = ConvertType.substr(P + 2);
  return true;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromConvertType(const std::string& ConvertType) {
  auto O = std::make_unique<TConvertTypeOptions>();
  O->ConvertType = ConvertType;
  // The split's result is ignored. With no "To", both types stay empty.
  SplitConvertType(ConvertType, O->SourceType, O->DestType);
  return O;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromFile(const TMyIniFile& Ini) {
  auto O = std::make_unique<TConvertTypeOptions>();
  std::string Section = DetectSection(Ini);
  // When DetectSection finds no marker, nothing is loaded. Both types then stay empty and the
  // function answers null.
  if (!Section.empty()) O->Load(Ini, Section);
  if (O->SourceType.empty() || O->DestType.empty()) return nullptr;
  return O;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromFile(const std::string& FileName) {
  return FromFile(TMyIniFile::Load(AbsoluteName(FileName)));
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const {
  auto O = std::make_unique<TConvertTypeOptions>();
  O->ConvertType = ConvertType;
  O->SourceType = SourceType;
  O->DestType = DestType;
  O->SourceStoreType = SourceStoreType;
  // Only an empty field is filled from the split. A field that is already set keeps its value,
  // even when it differs from ConvertType.
  if (O->SourceType.empty() || O->DestType.empty()) {
    std::string S, D;
    if (SplitConvertType(ConvertType, S, D)) {
      if (O->SourceType.empty()) O->SourceType = S;
      if (O->DestType.empty()) O->DestType = D;
    }
  }
  return O;
}

std::string TConvertTypeOptions::ReadSourceStoreType(const std::string& FileName) {
  const TMyIniFile Ini = TMyIniFile::Load(AbsoluteName(FileName));
  // DetectSection may give "" when no marker is found, and the key is then looked up under that
  // empty section name. "" is the default when the key is missing.
  return Ini.ReadString(DetectSection(Ini), "SourceStoreType", "");
}

// Matches "Set" anywhere in the text, with case counted, so "set" does not make a set type.
bool TConvertTypeOptions::IsSetType(const std::string& Type) { return Type.find("Set") != std::string::npos; }

std::string TConvertTypeOptions::BaseType(const std::string& Type) {
  size_t P = Type.find("Set");
  // Cuts at the first "Set" and drops everything after it: "XmlSetFoo" gives "Xml".
  return P == std::string::npos ? Type : Type.substr(0, P);
}

// The fourth combination, a set destination with a single source, answers false to all three
// tests.
bool TConvertTypeOptions::IsOneToOne() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNToOne() const { return IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNToN() const { return IsSetType(SourceType) && IsSetType(DestType); }

std::string TConvertTypeOptions::Describe() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}
