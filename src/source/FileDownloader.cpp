#include "source/FileDownloader.h"

#include <charconv>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/run/ProgressMonitor.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

namespace {

//! One libcurl easy handle.
class TCurlEasy {
public:
  TCurlEasy() {
    static const bool GlobalInit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)GlobalInit;
    FHandle = curl_easy_init();
    if (!FHandle) throw Exception("Cannot create an HTTP client");
  }
  TCurlEasy(const TCurlEasy&) = delete;
  TCurlEasy& operator=(const TCurlEasy&) = delete;
  ~TCurlEasy() { curl_easy_cleanup(FHandle); }
  CURL* Get() const { return FHandle; }

private:
  CURL* FHandle;
};

//! What a temporary file's name adds to the target's: ".part-<pid>-" and six characters mkstemp
//! picks. The process id tells a later run whether the file's download may still be going on.
constexpr const char* PART_INFIX = ".part-";
constexpr size_t PART_RANDOM_CHARS = 6;

//! The temporary file beside the target; removed unless committed.
class TTempTarget {
public:
  explicit TTempTarget(const std::string& Target) {
    std::string Template = Target + PART_INFIX + std::to_string(::getpid()) + "-" + std::string(PART_RANDOM_CHARS, 'X');
    int Fd = mkstemp(Template.data());
    if (Fd < 0) throw EInOutError("Cannot create file \"" + Template + "\": " + std::strerror(errno));
    FName = Template;
    // The finished file gets the target's mode when it exists, else the usual mode of new files.
    struct stat St {};
    mode_t Mode;
    if (::stat(Target.c_str(), &St) == 0) {
      Mode = St.st_mode & 07777;
    } else {
      mode_t Mask = umask(0);
      umask(Mask);
      Mode = 0666 & ~Mask;
    }
    fchmod(Fd, Mode);
    FFile = fdopen(Fd, "wb");
    if (!FFile) {
      ::close(Fd);
      ::unlink(FName.c_str());
      throw EInOutError("Cannot write file \"" + FName + "\"");
    }
  }
  TTempTarget(const TTempTarget&) = delete;
  TTempTarget& operator=(const TTempTarget&) = delete;
  ~TTempTarget() {
    if (FFile) std::fclose(FFile);
    if (!FCommitted) ::unlink(FName.c_str());
  }
  FILE* File() const { return FFile; }
  const std::string& Name() const { return FName; }
  //! Writes the file out to the disk and closes it (Target names it in a message).
  void Close(const std::string& Target) {
    FILE* F = FFile;
    if (!F) return;
    FFile = nullptr;
    if (std::fflush(F) != 0 || fsync(fileno(F)) != 0) {
      int E = errno;
      std::fclose(F);
      throw EInOutError("Cannot write file \"" + Target + "\": " + std::strerror(E));
    }
    if (std::fclose(F) != 0) throw EInOutError("Cannot write file \"" + Target + "\": " + std::strerror(errno));
  }
  //! Closes the file and renames it over Target.
  void Commit(const std::string& Target) {
    Close(Target);
    if (std::rename(FName.c_str(), Target.c_str()) != 0)
      throw EInOutError("Cannot write file \"" + Target + "\": " + std::strerror(errno));
    FCommitted = true;
  }

private:
  std::string FName;
  FILE* FFile = nullptr;
  bool FCommitted = false;
};

//! State shared with the libcurl callbacks of one transfer.
struct TTransfer {
  TFileDownloader* Owner = nullptr;
  CURL* Curl = nullptr;
  FILE* File = nullptr;
  bool Begun = false;
  bool Chunked = false;
  std::string StatusLine;
  int64_t Received = 0;
  std::string WriteError;
  //! Why a limit ended the transfer (empty while none did).
  std::string LimitError;
  //! The Location header of the latest response (where a redirect leads).
  std::string Location;
  std::chrono::steady_clock::time_point Deadline;

  void Begin() {
    if (Begun) return;
    Begun = true;
    curl_off_t Length = -1;
    curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    Owner->BeginTransfer(Length, Chunked);
  }
};

size_t OnHeader(char* Data, size_t Size, size_t Count, void* User) {
  auto& T = *static_cast<TTransfer*>(User);
  std::string_view Line(Data, Size * Count);
  if (Line.substr(0, 5) == "HTTP/") {
    // A new response (after a redirect, or a final one after "100 Continue").
    T.StatusLine = TextUtil::Trim(Line);
    T.Chunked = false;
    T.Location.clear();
  } else if (TextUtil::StartsText("location:", Line)) {
    T.Location = TextUtil::Trim(Line.substr(9));
  } else if (TextUtil::StartsText("transfer-encoding:", Line) &&
             TextUtil::LowerCase(Line).find("chunked") != std::string::npos) {
    T.Chunked = true;
  }
  return Size * Count;
}

size_t OnWrite(char* Data, size_t Size, size_t Count, void* User) {
  auto& T = *static_cast<TTransfer*>(User);
  size_t N = Size * Count;
  if (T.Owner->Stopped()) return 0;
  T.Begin();
  if (static_cast<int64_t>(N) > T.Owner->MaxSize() - T.Received) {
    T.LimitError = "size";
    return 0;
  }
  if (N > 0 && std::fwrite(Data, 1, N, T.File) != N) {
    T.WriteError = std::strerror(errno);
    return 0;
  }
  T.Received += static_cast<int64_t>(N);
  T.Owner->TransferProgress(T.Received);
  return T.Owner->Stopped() ? 0 : N;
}

// libcurl calls this often while data flows and about once a second while none does.
int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& T = *static_cast<TTransfer*>(User);
  if (T.Owner->PollStop()) return 1;
  if (std::chrono::steady_clock::now() >= T.Deadline) {
    T.LimitError = "time";
    return 1;
  }
  return 0;
}

bool IsHttpsUrl(const std::string& Url) { return TextUtil::StartsText("https://", Url); }

double TickMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TFileDownloader::TFileDownloader() = default;

TFileDownloader::~TFileDownloader() = default;

void TFileDownloader::Download(const std::string& Url, const std::string& FileName) {
  if (!FMonitor) throw Exception("TFileDownloader.Download: no progress monitor set");
  FStopped = false;
  FEnded = false;
  FProgress = 0;
  FContentLength = -1;
  FMonitor->Reset();

  auto Fail = [&](const std::string& Message) {
    FMonitor->Update(0);
    FMonitor->SetStatusText("Download Failed.");
    throw Exception(Message);
  };

  if (FileName.empty()) Fail("No local file to download " + Url + " into");
  RemoveStaleParts(FileName, FTimeLimit);
  std::optional<TTempTarget> Temp;
  try {
    Temp.emplace(FileName);
  } catch (const Exception& E) {
    Fail(E.Message());
  }

  TCurlEasy Easy;
  CURL* C = Easy.Get();
  TTransfer T;
  T.Owner = this;
  T.Curl = C;
  T.File = Temp->File();
  T.Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(FTimeLimit);
  char ErrorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_USERAGENT, USER_AGENT);
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  // What came over TLS must not continue in the clear.
  curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(Url) ? "https" : "http,https");
  curl_easy_setopt(C, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string CaFile = FCaFile;
  for (const char* Env : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* V = std::getenv(Env);
    if (CaFile.empty() && V && *V) CaFile = V;
  }
  if (!CaFile.empty()) curl_easy_setopt(C, CURLOPT_CAINFO, CaFile.c_str());
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::min<int64_t>(60, FTimeLimit)));
  // The progress callback enforces both limits with a message of ours; these are the backstops.
  curl_easy_setopt(C, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FMaxSize));
  const int64_t TimeoutMs = std::min<int64_t>(FTimeLimit, LONG_MAX / 1000 - 1) * 1000 + 500;
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
  // A transfer that delivers nothing for two minutes is given up.
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(C, CURLOPT_HEADERDATA, &T);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &T);
  curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(C, CURLOPT_XFERINFODATA, &T);
  curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);

  CURLcode Rc = curl_easy_perform(C);
  if (FStopped) {
    EndTransfer();
    throw EAbort();
  }
  if (Rc != CURLE_OK) {
    if (!T.WriteError.empty()) Fail("Cannot write file \"" + FileName + "\": " + T.WriteError);
    if (T.LimitError == "size" || Rc == CURLE_FILESIZE_EXCEEDED)
      Fail("The download is larger than its size limit of " + std::to_string(FMaxSize) +
           " bytes (the session's \"DownloadMaxSize\", or \"MaxSize\" in section \"Download\" of config.ini, "
           "in megabytes); nothing of it was kept.");
    if (T.LimitError == "time" || Rc == CURLE_OPERATION_TIMEDOUT)
      Fail("The download did not end within its time limit of " + std::to_string(FTimeLimit) +
           " seconds (the session's \"DownloadTimeLimit\", or \"TimeLimit\" in section \"Download\" of "
           "config.ini); nothing of it was kept.");
    if (Rc == CURLE_UNSUPPORTED_PROTOCOL && IsHttpsUrl(Url) && TextUtil::StartsText("http://", T.Location))
      Fail("The HTTPS download was redirected to the unencrypted address " + MaskUrlCredentials(T.Location) +
           "; refused.");
    Fail(MaskUrlCredentials(ErrorBuffer[0] ? std::string(ErrorBuffer) : std::string(curl_easy_strerror(Rc))));
  }
  long Status = 0;
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  if (Status >= 400) Fail(T.StatusLine.empty() ? "HTTP error " + std::to_string(Status) : T.StatusLine);
  T.Begin();
  try {
    Temp->Close(FileName);
    // The target is replaced only by content the caller can use.
    if (FContentCheck) FContentCheck(Temp->Name());
    Temp->Commit(FileName);
  } catch (const EAbort&) {
    Stop();
    throw EAbort();
  } catch (const Exception& E) {
    Fail(E.Message());
  }
  EndTransfer();
}

int TFileDownloader::RemoveStaleParts(const std::string& Target, int64_t MaxAgeSeconds) {
  const std::filesystem::path TargetPath(Target);
  const std::string Folder = TargetPath.parent_path().string();
  const std::string Prefix = TargetPath.filename().string() + PART_INFIX;
  DIR* D = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (!D) return 0;
  std::vector<std::string> Stale;
  const time_t Now = std::time(nullptr);
  while (const dirent* E = ::readdir(D)) {
    const std::string_view Name(E->d_name);
    if (Name.size() <= Prefix.size() || Name.substr(0, Prefix.size()) != Prefix) continue;
    const std::string Path = (Folder.empty() ? std::string() : Folder + "/") + std::string(Name);
    struct stat St {};
    // Only this user's own files: a folder shared with others holds theirs too.
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid()) continue;
    const std::string_view Rest = Name.substr(Prefix.size());
    bool Gone;
    if (Rest.size() > PART_RANDOM_CHARS + 1 && Rest[Rest.size() - PART_RANDOM_CHARS - 1] == '-') {
      // ".part-<pid>-XXXXXX": stale once that process has ended.
      const std::string_view Digits = Rest.substr(0, Rest.size() - PART_RANDOM_CHARS - 1);
      long long Pid = 0;
      const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Pid);
      if (Error != std::errc() || End != Digits.data() + Digits.size() || Pid <= 0 || Pid > INT32_MAX) continue;
      Gone = Pid != ::getpid() && ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
    } else if (Rest.size() == PART_RANDOM_CHARS) {
      // ".part-XXXXXX" names no process: stale once no download can still be writing it.
      Gone = Now - St.st_mtime > MaxAgeSeconds;
    } else {
      continue;
    }
    if (Gone) Stale.push_back(Path);
  }
  ::closedir(D);
  int Removed = 0;
  for (const std::string& Path : Stale) {
    if (::unlink(Path.c_str()) != 0) continue;
    ++Removed;
    TLog::GetLogger("cmdline").Info("Removed the partial download \"" + TextUtil::EscapeControlChars(Path) +
                                    "\" left by a run that ended before its download did");
  }
  return Removed;
}

void TFileDownloader::LoadConfig() {
  const TMyIniFile Ini = TMyIniFile::Load(TAppSettings::ConfigFileName(), TAppSettings::MAX_CONFIG_FILE_BYTES);
  // Limits that cannot be read are not replaced by defaults in silence.
  if (!Ini.ReadError().empty()) throw EInOutError(Ini.ReadError());
  const int64_t MaxSizeMB =
      Ini.ReadRangedInteger(CONFIG_SECTION, MAX_SIZE_KEY, DEFAULT_MAX_SIZE_MB, MIN_MAX_SIZE_MB, MAX_MAX_SIZE_MB);
  FMaxSize = MaxSizeMB * 1024 * 1024;
  FTimeLimit =
      Ini.ReadRangedInteger(CONFIG_SECTION, TIME_LIMIT_KEY, DEFAULT_TIME_LIMIT, MIN_TIME_LIMIT, MAX_TIME_LIMIT);
  FCaFile = TextUtil::Trim(Ini.ReadString(CONFIG_SECTION, CA_FILE_KEY, ""));
}

bool TFileDownloader::PollStop() {
  if (!FStopped && FStopQuery && FStopQuery()) Stop();
  // Throttled: libcurl calls in here many times a second while data flows.
  const double Now = TickMs();
  if (FProcessMessages && Now - FLastPoll >= POLL_INTERVAL_MS) {
    FLastPoll = Now;
    FProcessMessages();
  }
  return FStopped;
}

void TFileDownloader::Stop() {
  if (FStopped) return;
  FStopped = true;
  EndTransfer();
}

void TFileDownloader::BeginTransfer(int64_t ContentLength, bool Chunked) {
  FContentLength = ContentLength;
  FLengthKnown = !Chunked && ContentLength > 0;
  FMax = FLengthKnown ? static_cast<int>(std::min<int64_t>(ContentLength, INT_MAX)) : UNKNOWN_LENGTH_MAX;
  FMonitor->SetMax(FMax);
  FMonitor->StartTick = TickMs();
}

void TFileDownloader::TransferProgress(int64_t BytesReceived) {
  if (FLengthKnown) {
    FMonitor->Update(static_cast<int>(std::min<int64_t>(BytesReceived, FMax)));
  } else {
    if (FProgress > 90) FProgress = 80;
    FProgress += 5;
    FMonitor->Update(FProgress);
  }
  if (FProcessMessages) FProcessMessages();
}

void TFileDownloader::EndTransfer() {
  if (FEnded) return;
  FEnded = true;
  if (FStopped) {
    FMonitor->Update(0);
    FMonitor->SetStatusText("Download Stopped.");
  } else {
    FMonitor->Finish(FMax);
    FMonitor->SetStatusText("Download Complete.");
  }
}

std::string MaskUrlCredentials(const std::string& Url) {
  std::string Out;
  size_t From = 0;
  for (;;) {
    size_t Scheme = Url.find("://", From);
    if (Scheme == std::string::npos) break;
    size_t Begin = Scheme + 3;
    size_t End = Url.find_first_of("/?# \t\r\n\"'", Begin);
    if (End == std::string::npos) End = Url.size();
    size_t At = Url.rfind('@', End);
    size_t Colon = Url.find(':', Begin);
    Out.append(Url, From, Begin - From);
    if (At != std::string::npos && At >= Begin && Colon != std::string::npos && Colon < At) {
      Out.append(Url, Begin, Colon + 1 - Begin);
      Out += "***";
      Out.append(Url, At, End - At);
    } else {
      Out.append(Url, Begin, End - Begin);
    }
    From = End;
  }
  Out.append(Url, From, std::string::npos);
  return Out;
}
