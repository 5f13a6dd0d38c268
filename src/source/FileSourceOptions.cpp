#include "source/FileSourceOptions.h"

#include <filesystem>

#include "engine/run/ProgressMonitor.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/Log.h"
#include "platform/GuiMode.h"
#include "source/FileDownloader.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

namespace fs = std::filesystem;

// The file and the URL take part in SameAs by the set type's rule (SameAs below); the download limits
// do not.
const TIniKeys<TFileSourceOptions>& TFileSourceOptions::Keys() {
  static const TIniKeys<TFileSourceOptions> KEYS = {
      IniKeys::Text("SourceFile", &TFileSourceOptions::FSourceFile).Or("DataFile").NotCompared(),
      IniKeys::Text("SourceUrl", &TFileSourceOptions::FSourceUrl).NotCompared(),
      // Written only when set, so that sessions without limits keep following config.ini.
      IniKeys::Integer(DOWNLOAD_MAX_SIZE_KEY, &TFileSourceOptions::FDownloadMaxSize, 0, TFileDownloader::MIN_MAX_SIZE_MB,
                       TFileDownloader::MAX_MAX_SIZE_MB)
          .WhenSet()
          .NotCompared(),
      IniKeys::Integer(DOWNLOAD_TIME_LIMIT_KEY, &TFileSourceOptions::FDownloadTimeLimit, 0,
                       TFileDownloader::MIN_TIME_LIMIT, TFileDownloader::MAX_TIME_LIMIT)
          .WhenSet()
          .NotCompared(),
  };
  return KEYS;
}

void TFileSourceOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  TSourceOptions::Save(Ini, Section);
  SaveKeys(Keys(), *this, Ini, Section);
}

void TFileSourceOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadFileKeys(Ini, Section);
  DownloadOnLoad();
}

void TFileSourceOptions::LoadFileKeys(const TMyIniFile& Ini, const std::string& Section) {
  TSourceOptions::Load(Ini, Section);
  LoadKeys(Keys(), *this, Ini, Section);
  SetFileName(FSourceFile);
}

void TFileSourceOptions::DownloadOnLoad() {
  std::error_code Ec;
  if (!FSourceUrl.empty() && (!IsGuiMode() || !fs::exists(FSourceFile, Ec))) Download();
}

void TFileSourceOptions::Download() {
  TLogger& Log = TLog::GetLogger("cmdline");
  Log.Info("Start download");
  Log.Info("From " + TextUtil::EscapeControlChars(MaskUrlCredentials(FSourceUrl)));
  Log.Info("To " + TextUtil::EscapeControlChars(FSourceFile));
  TMockProgressMonitor Monitor;
  TFileDownloader Downloader;
  Downloader.SetMonitor(&Monitor);
  Downloader.SetStopQuery(CmdLineStopRequested);
  Downloader.SetContentCheck([this](const std::string& FileName) { CheckDownloadedFile(FileName); });
  try {
    Downloader.LoadConfig();
    if (FDownloadMaxSize > 0) Downloader.SetMaxSize(FDownloadMaxSize * 1024 * 1024);
    if (FDownloadTimeLimit > 0) Downloader.SetTimeLimit(FDownloadTimeLimit);
    Downloader.Download(FSourceUrl, FSourceFile);
  } catch (const EAbort&) {
    Log.Info("Download stopped: nothing of it was kept, and \"" + TextUtil::EscapeControlChars(FSourceFile) +
             "\" is as it was.");
    Log.Info("End download");
    throw;
  } catch (const std::exception& E) {
    Log.Info("End download");
    throw Exception(std::string("Download exception: ") + E.what());
  }
  Log.Info("End download");
}

void TFileSourceOptions::CheckDownloadedFile(const std::string&) const {}

bool TFileSourceOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TFileSourceOptions*>(&Other);
  if (!O) return false;
  if (FSetType != SET_TYPE_1_TO_1) return TSourceOptions::SameAs(Other);
  if (!FSourceUrl.empty()) return FSourceUrl == O->FSourceUrl && TSourceOptions::SameAs(Other);
  return GetFileName() == O->GetFileName() && TSourceOptions::SameAs(Other);
}

void TFileSourceOptions::ConfigureReader() {
  if (auto* R = dynamic_cast<TFileReader*>(FReader.get())) {
    R->SetFileNameAsColumn(FFileNameAsColumn);
    R->SetWithoutExt(FWithoutExt);
  }
}

void TFileSourceOptions::PrepareTableStruct() {
  SelectAllColumns();
  FTableStruct->SetFieldNames(SelectedOriginNames());
  FTableStruct->ReadSourceSampleForFieldTypes(FSampleRows);
}

std::string TFileSourceOptions::Description() const {
  return FSourceUrl.empty() ? FSourceFile : MaskUrlCredentials(FSourceUrl);
}

std::string TFileSourceOptions::DisplayFileName() const { return fs::path(GetFileName()).filename().string(); }

void TFileSourceOptions::SetParamValue(const std::string& Key, const std::string& Value) {
  if (TextUtil::SameText(Key, "url")) FSourceUrl = Value;
}

void TFileSourceOptions::GetParamValue(const std::string& Key, std::string& Value) const {
  if (TextUtil::SameText(Key, "url")) Value = FSourceUrl;
  else if (TextUtil::SameText(Key, "datafile")) Value = FSourceFile;
}

void TFileSourceOptions::SetFileName(const std::string& FileName) {
  FSourceFile = FileName;
  FItemName = fs::path(FileName).stem().string();
  FSourceName = FItemName;
}
