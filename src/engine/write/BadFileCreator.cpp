#include "engine/write/BadFileCreator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/read/DataReader.h"
#include "log/Log.h"
#include "platform/AppFolders.h"
#include "text/Exception.h"

namespace fs = std::filesystem;

namespace {

const char* const BAD_FILE_ENCODING = "UTF-8 + BOM";
//! Rejected rows are the user's data: readable by the user alone, as the other files the program
//! keeps for the user.
constexpr mode_t BAD_FILE_MODE = 0600;

// True when a file can be created (or appended to) at Name; an existing file stays unchanged.
bool CanCreateFile(const std::string& Name) {
  int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND);
  if (Fd >= 0) {
    ::close(Fd);
    return true;
  }
  if (errno != ENOENT) return false;
  std::error_code Ec;
  fs::path P(Name);
  if (P.has_parent_path() && !fs::exists(P.parent_path(), Ec)) {
    // The writer creates missing folders; test the nearest existing one.
    fs::path Dir = P.parent_path();
    while (!Dir.empty() && !fs::exists(Dir, Ec)) Dir = Dir.parent_path();
    return ::access(Dir.empty() ? "." : Dir.c_str(), W_OK | X_OK) == 0;
  }
  Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, BAD_FILE_MODE);
  if (Fd < 0) return false;
  ::close(Fd);
  ::unlink(Name.c_str());
  return true;
}

// "Can not write the bad file "<name>": <reason>", the reason being the failing operation's text.
std::string BadFileFailure(const std::string& Name, const std::string& Reason) {
  return "Can not write the bad file \"" + Name + "\": " + Reason;
}

}  // namespace

TBadFileCreator::TBadFileCreator() { NewWriter(); }

TBadFileCreator::~TBadFileCreator() {
  try {
    Finish();
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("Close bad file error: ") + E.what());
  }
}

void TBadFileCreator::NewWriter() {
  std::vector<std::string> Names;
  if (FWriter) Names = FWriter->FieldNames;
  FWriter = std::make_unique<TTxtWriter>();
  FWriter->Encoding = BAD_FILE_ENCODING;
  FWriter->Delimiter = ",";
  FWriter->QuoteChar = "\"";
  // Values are kept as the source holds them; quoting makes line breaks part of the field.
  FWriter->ReplaceLineBreaks = false;
  FWriter->CreateMode = BAD_FILE_MODE;
  FWriter->WriteHeader = FHasHeader;
  FWriter->FieldNames = Names;
  FWriter->SourceFieldNames = Names;
}

void TBadFileCreator::Init(TDataReader& Reader) {
  FReader = &Reader;
  FBadFileName = Reader.BadFileName();
  FHasHeader = Reader.HasColumnNames();
  FColumnCount = Reader.ColumnCount();
  FAppendAfterBlock = false;
  std::vector<std::string> Names;
  Names.reserve(FColumnCount);
  for (int I = 0; I < FColumnCount; ++I) Names.push_back(Reader.ColumnName(I));
  FWriter->Delimiter = ",";
  FWriter->QuoteChar = "\"";
  FWriter->WriteHeader = FHasHeader;
  FWriter->FieldNames = Names;
  FWriter->SourceFieldNames = Names;
  FWriter->AppendToExisting = false;
}

void TBadFileCreator::Open() {
  try {
    if (!CanCreateFile(FBadFileName)) {
      std::string Name = fs::path(FBadFileName).filename().string();
      FBadFileName = DocumentsAppFolder() + Name;
    }
    FWriter->SetFileName(FBadFileName);
    FWriter->AppendToExisting = FAppendAfterBlock;
    FWriter->BeforeWork();
    FIsOpen = true;
    FCreatedThisItem = true;
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("Create bad file error: ") + E.what());
    throw EBadFileError(BadFileFailure(FBadFileName, E.what()));
  }
}

void TBadFileCreator::WriteRecord() {
  if (!FReader) return;
  std::vector<std::string> Values;
  Values.reserve(FColumnCount);
  std::string Failure;
  try {
    for (int I = 0; I < FColumnCount; ++I) Values.push_back(FReader->Value(I));
  } catch (const std::exception& E) {
    Failure = E.what();
    if (Failure.empty()) Failure = "the record cannot be read back";
  }
  WriteReadRecord(Values, Failure);
}

void TBadFileCreator::WriteReadRecord(const std::vector<std::string>& Values, const std::string& ReadFailure) {
  if (!FReader) return;
  if (!ReadFailure.empty()) {
    // The record cannot be read back, so it cannot be kept either.
    TLog::Global().Debug("Write bad file error: " + ReadFailure);
    throw EBadFileError(BadFileFailure(FBadFileName, ReadFailure));
  }
  WriteValues(Values);
}

void TBadFileCreator::WriteValues(const std::vector<std::string>& Values) {
  static const std::string Empty;
  if (!FIsOpen) Open();
  try {
    FWriter->BeginRecord();
    for (int I = 0; I < FColumnCount; ++I)
      FWriter->SetValue(I, static_cast<size_t>(I) < Values.size() ? Values[I] : Empty);
    FWriter->Write();
    // Kept only once it is in the file: a full disk shows here, at the record it concerns.
    FWriter->FlushStream();
    FHasContent = true;
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("Write bad file error: ") + E.what());
    throw EBadFileError(BadFileFailure(FBadFileName, E.what()));
  }
}

void TBadFileCreator::AppendText(const std::string& Text) {
  // The first rejected rows of an item open the file as a record would (".bak" of an earlier file,
  // byte-order mark, header), so a block never lands in another run's file.
  if (!FIsOpen && !FCreatedThisItem) Open();
  if (FIsOpen) {
    FIsOpen = false;
    try {
      // Closing flushes the rows written so far ahead of the block.
      FWriter->AfterWork();
    } catch (const std::exception& E) {
      TLog::Global().Debug(std::string("Close bad file error: ") + E.what());
      NewWriter();
      throw EBadFileError(BadFileFailure(FBadFileName, E.what()));
    }
  }
  NewWriter();
  try {
    if (FBadFileName.empty()) throw EInOutError("No bad file name");
    const int Fd = ::open(FBadFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, BAD_FILE_MODE);
    if (Fd < 0) throw EInOutError(std::strerror(errno));
    std::FILE* F = ::fdopen(Fd, "ab");
    if (!F) {
      const int Error = errno;
      ::close(Fd);
      throw EInOutError(std::strerror(Error));
    }
    std::string Block = Text + "\r\n";
    errno = 0;
    bool Ok = std::fwrite(Block.data(), 1, Block.size(), F) == Block.size();
    Ok = Ok && std::fflush(F) == 0;
    const int WriteErrno = errno;
    Ok = (std::fclose(F) == 0) && Ok;
    if (!Ok) throw EInOutError(std::strerror(WriteErrno ? WriteErrno : errno));
    FHasContent = true;
    FAppendAfterBlock = true;
    FCreatedThisItem = true;
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("Write bad file error: ") + E.what());
    throw EBadFileError(BadFileFailure(FBadFileName, E.what()));
  }
}

void TBadFileCreator::Finish() {
  std::string Failure;
  if (FIsOpen) {
    FIsOpen = false;
    try {
      FWriter->AfterWork();
    } catch (const std::exception& E) {
      TLog::Global().Debug(std::string("Close bad file error: ") + E.what());
      Failure = BadFileFailure(FBadFileName, E.what());
    }
  }
  if (!FHasContent && FCreatedThisItem && !FBadFileName.empty()) {
    // Only a file this item created is removed; an earlier run's file keeps its rejected records.
    std::error_code Ec;
    fs::remove(FBadFileName, Ec);
  }
  FCreatedThisItem = false;
  FAppendAfterBlock = false;
  if (!Failure.empty()) throw EBadFileError(Failure);
}
