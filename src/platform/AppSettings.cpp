#include "platform/AppSettings.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/AppFolders.h"
#include "platform/IniDocument.h"
#include "text/TextUtil.h"

namespace {

constexpr unsigned CONFIG_FILE_MODE = 0600;  // may hold the pass phrase

std::recursive_mutex& SettingsLock() {
  static std::recursive_mutex M;
  return M;
}

struct TValues {
  std::optional<std::string> DefaultFieldType;
  std::optional<int> ReadBuffer;
  std::optional<bool> NotCreateEmptyExportFile;
  std::optional<std::string> NlsDateLanguage;
  std::optional<std::string> PassPhrase;
};

TValues& Values() {
  static TValues V;
  return V;
}

// The file's content, or an empty document when it does not exist or cannot be read.
TIniDocument ReadConfig() {
  TIniDocument Doc;
  try {
    Doc.LoadFromFile(TAppSettings::ConfigFileName(), TAppSettings::MAX_CONFIG_FILE_BYTES);
  } catch (const std::exception&) {
    Doc = TIniDocument();
  }
  return Doc;
}

bool ParseBool(const std::string& Text, bool Default) {
  int64_t N = 0;
  if (TextUtil::TryStrToInt64(Text, N)) return N != 0;
  if (TextUtil::SameText(TextUtil::Trim(Text), "true")) return true;
  if (TextUtil::SameText(TextUtil::Trim(Text), "false")) return false;
  return Default;
}

}  // namespace

std::string TAppSettings::ConfigFileName() { return AppFolder(APP_FOLDER_NAME) + "config.ini"; }

std::string TAppSettings::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) {
  return ReadConfig().ReadString(Section, Key, Default);
}

int64_t TAppSettings::ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) {
  int64_t N = 0;
  return TextUtil::TryStrToInt64(ReadString(Section, Key, ""), N) ? N : Default;
}

bool TAppSettings::ReadBool(const std::string& Section, const std::string& Key, bool Default) {
  return ParseBool(ReadString(Section, Key, ""), Default);
}

void TAppSettings::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  std::string File = ConfigFileName();
  TIniDocument Doc;
  // A file that exists but cannot be read must not be overwritten.
  Doc.LoadFromFile(File, MAX_CONFIG_FILE_BYTES);
  Doc.WriteString(Section, Key, Value);
  Doc.SaveToFile(File, CONFIG_FILE_MODE);
}

// DefaultFieldType ---------------------------------------------------------------------------------

void TAppSettings::LoadDefaultFieldType() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().DefaultFieldType = ReadString("DBImport", "DefaultFieldType", "");
}

std::string TAppSettings::DefaultFieldType() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  if (!Values().DefaultFieldType) LoadDefaultFieldType();
  return *Values().DefaultFieldType;
}

void TAppSettings::SetDefaultFieldType(const std::string& Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().DefaultFieldType = Value;
}

void TAppSettings::SaveDefaultFieldType() { WriteString("DBImport", "DefaultFieldType", DefaultFieldType()); }

// ReadBuffer -----------------------------------------------------------------------------------------

void TAppSettings::LoadReadBuffer() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  TIniDocument Doc = ReadConfig();
  auto ReadInt = [&](const char* Section) {
    int64_t N = 0;
    if (!TextUtil::TryStrToInt64(Doc.ReadString(Section, "ReadBuffer", ""), N) || N < INT32_MIN || N > INT32_MAX)
      return DEFAULT_READ_BUFFER;
    return static_cast<int>(N);
  };
  int V = ReadInt("DBRead");
  if (V == DEFAULT_READ_BUFFER) V = ReadInt("Unload");
  Values().ReadBuffer = V;
}

int TAppSettings::ReadBuffer() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  if (!Values().ReadBuffer) LoadReadBuffer();
  return *Values().ReadBuffer;
}

void TAppSettings::SetReadBuffer(int Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().ReadBuffer = Value;
}

void TAppSettings::SaveReadBuffer() { WriteString("DBRead", "ReadBuffer", std::to_string(ReadBuffer())); }

// NotCreateEmptyExportFile ---------------------------------------------------------------------------

void TAppSettings::LoadNotCreateEmptyExportFile() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().NotCreateEmptyExportFile = ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

bool TAppSettings::NotCreateEmptyExportFile() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  if (!Values().NotCreateEmptyExportFile) LoadNotCreateEmptyExportFile();
  return *Values().NotCreateEmptyExportFile;
}

void TAppSettings::SetNotCreateEmptyExportFile(bool Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().NotCreateEmptyExportFile = Value;
}

void TAppSettings::SaveNotCreateEmptyExportFile() {
  WriteString("DBExport", "NotCreateEmptyExportFile", NotCreateEmptyExportFile() ? "1" : "0");
}

// NLS_DATE_LANGUAGE ----------------------------------------------------------------------------------

void TAppSettings::LoadNlsDateLanguage() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  TIniDocument Doc = ReadConfig();
  std::string V = Doc.ReadString("Oracle", "NLS_DATE_LANGUAGE", "");
  if (V.empty()) V = Doc.ReadString("Load", "NLS_DATE_LANGUAGE", "");
  Values().NlsDateLanguage = V;
}

std::string TAppSettings::NlsDateLanguage() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  if (!Values().NlsDateLanguage) LoadNlsDateLanguage();
  return *Values().NlsDateLanguage;
}

void TAppSettings::SetNlsDateLanguage(const std::string& Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().NlsDateLanguage = Value;
}

void TAppSettings::SaveNlsDateLanguage() { WriteString("Oracle", "NLS_DATE_LANGUAGE", NlsDateLanguage()); }

// PassPhrase -----------------------------------------------------------------------------------------

void TAppSettings::LoadPassPhrase() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  std::string V = ReadString("Security", "PassPhrase", "");
  Values().PassPhrase = V.empty() ? std::string(DEFAULT_PASS_PHRASE) : V;
}

std::string TAppSettings::PassPhrase() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  if (!Values().PassPhrase) LoadPassPhrase();
  return *Values().PassPhrase;
}

void TAppSettings::SetPassPhrase(const std::string& Value) {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values().PassPhrase = Value;
}

void TAppSettings::SavePassPhrase() { WriteString("Security", "PassPhrase", PassPhrase()); }

// All ------------------------------------------------------------------------------------------------

void TAppSettings::LoadAll() {
  LoadDefaultFieldType();
  LoadReadBuffer();
  LoadNotCreateEmptyExportFile();
  LoadNlsDateLanguage();
  LoadPassPhrase();
}

void TAppSettings::Reset() {
  std::lock_guard<std::recursive_mutex> Guard(SettingsLock());
  Values() = TValues();
}
