#pragma once
// A source that is one local file, possibly downloaded from a URL first.
#include <cstdint>
#include <string>

#include "source/SourceOptions.h"

class TFileSourceOptions : public TSourceOptions {
public:
  //! Session keys of the download's limits (megabytes, seconds); unset, "config.ini" decides.
  static constexpr const char* DOWNLOAD_MAX_SIZE_KEY = "DownloadMaxSize";
  static constexpr const char* DOWNLOAD_TIME_LIMIT_KEY = "DownloadTimeLimit";

  //! Inherited keys, then "SourceFile", "SourceUrl", and the download limits when set.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Inherited keys, then "SourceFile" (or "DataFile"), "SourceUrl", the download limits (whole
  //! numbers in their ranges, else EConvertError naming the key); downloads the URL on a
  //! command-line run or when the local file is missing.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  //! Passes FileNameAsColumn and WithoutExt to the reader.
  void ConfigureReader() override;
  //! Selects all columns, names the table structure's fields and derives their types from the sample.
  void PrepareTableStruct() override;
  //! SourceUrl when set (its password masked), else SourceFile.
  std::string Description() const override;
  std::string DisplayFileName() const override;
  void SetSourceFile(const std::string& FileName) override { SetFileName(FileName); }
  //! "url" sets SourceUrl; other keys change nothing.
  void SetParamValue(const std::string& Key, const std::string& Value) override;
  //! "url" gives SourceUrl, "datafile" gives SourceFile.
  void GetParamValue(const std::string& Key, std::string& Value) const override;
  virtual std::string GetFileName() const { return FSourceFile; }
  //! SourceFile := FileName; ItemName and SourceName := its name without folder and extension.
  virtual void SetFileName(const std::string& FileName);

  bool IsFileSource() const override { return true; }
  //! Downloads SourceUrl into SourceFile within the limits of the session and of "config.ini"; a
  //! command-line stop request (SIGINT, SIGTERM, SIGHUP) ends it (noted in the log, raising EAbort).
  //! The download replaces SourceFile only when CheckDownloadedFile accepts it. Raises
  //! "Download exception: " + the reason.
  void Download();

  const std::string& SourceFile() const { return FSourceFile; }
  const std::string& SourceUrl() const { return FSourceUrl; }
  void SetSourceUrl(const std::string& Value) { FSourceUrl = Value; }
  bool FileNameAsColumn() const { return FFileNameAsColumn; }
  void SetFileNameAsColumn(bool Value) { FFileNameAsColumn = Value; }
  bool WithoutExt() const { return FWithoutExt; }
  void SetWithoutExt(bool Value) { FWithoutExt = Value; }

protected:
  //! Load's parts: the keys (inherited ones first), then the download of SourceUrl on a command-line
  //! run or when the local file is missing. A class with keys of its own loads them in between, so
  //! that CheckDownloadedFile sees them.
  void LoadFileKeys(const TMyIniFile& Ini, const std::string& Section);
  void DownloadOnLoad();
  //! Raises Exception with the reason when the downloaded FileName (complete, not yet in place) is
  //! not content this source can load; EAbort when a stop ended the check. The base accepts any.
  virtual void CheckDownloadedFile(const std::string& FileName) const;

  std::string FSourceFile;
  std::string FSourceUrl;
  bool FFileNameAsColumn = false;
  bool FWithoutExt = false;
  //! The session's download limits; 0 when not set.
  int64_t FDownloadMaxSize = 0;
  int64_t FDownloadTimeLimit = 0;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TFileSourceOptions>>& Keys();
};
