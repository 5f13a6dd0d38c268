#pragma once
// Fetches an HTTP or HTTPS URL into a local file, reporting progress to a progress monitor.
//
// Redirects are followed (HTTP and HTTPS only; an HTTPS download never continues over plain HTTP);
// HTTPS requires TLS 1.2 or later with the server's certificate and host name verified. The body
// streams into a temporary file beside the target, which is renamed over the target only when the
// whole body has arrived and the caller's content check accepts it, so a failed, stopped, oversized
// or unusable download leaves an existing target untouched and no partial file behind (one that a
// killed process left is removed by the next download into the same target). A download is bounded
// by a size (MaxSize) and a total time (TimeLimit); it ends within about a second of Stop or of the
// stop query answering true, also while the server sends nothing. Runs on the calling thread; ProcessMessages (when set) is called after
// every progress step and at least about once a second, so that a window stays responsive and Stop
// can be pressed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "text/Object.h"

class TProgressMonitor;

class TFileDownloader : public TObject {
public:
  static constexpr const char* USER_AGENT =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";
  //! Position range shown while the length is unknown.
  static constexpr int UNKNOWN_LENGTH_MAX = 100;
  static constexpr long MAX_REDIRECTS = 20;
  //! Largest body accepted unless configured otherwise, in megabytes (of 1024 * 1024 bytes).
  static constexpr int64_t DEFAULT_MAX_SIZE_MB = 2048;
  //! Range of the size limit's setting, in megabytes.
  static constexpr int64_t MIN_MAX_SIZE_MB = 1;
  static constexpr int64_t MAX_MAX_SIZE_MB = 1024 * 1024;
  //! Total time a download may take unless configured otherwise, in seconds.
  static constexpr int64_t DEFAULT_TIME_LIMIT = 3600;
  //! Range of the time limit's setting, in seconds (up to a week).
  static constexpr int64_t MIN_TIME_LIMIT = 1;
  static constexpr int64_t MAX_TIME_LIMIT = 7 * 24 * 3600;
  //! The settings of "config.ini": section, size limit (megabytes), time limit (seconds), CA file.
  static constexpr const char* CONFIG_SECTION = "Download";
  static constexpr const char* MAX_SIZE_KEY = "MaxSize";
  static constexpr const char* TIME_LIMIT_KEY = "TimeLimit";
  static constexpr const char* CA_FILE_KEY = "CaFile";

  TFileDownloader();
  ~TFileDownloader() override;
  TFileDownloader(const TFileDownloader&) = delete;
  TFileDownloader& operator=(const TFileDownloader&) = delete;

  //! The monitor (not owned); must be set before Download.
  void SetMonitor(TProgressMonitor* Monitor) { FMonitor = Monitor; }
  //! Called after every progress step (the GUI processes its pending events there).
  void SetProcessMessages(std::function<void()> Fn) { FProcessMessages = std::move(Fn); }
  //! Certificate authorities (a PEM file) to trust, for servers with a private CA. Without one, the
  //! file named by CURL_CA_BUNDLE or SSL_CERT_FILE is used when set, else the system's.
  void SetCaFile(const std::string& FileName) { FCaFile = FileName; }
  //! Largest body accepted, in bytes; a longer one fails the download and leaves nothing behind.
  void SetMaxSize(int64_t Bytes) { FMaxSize = Bytes; }
  int64_t MaxSize() const { return FMaxSize; }
  //! Total time a download may take, in seconds (connecting included).
  void SetTimeLimit(int64_t Seconds) { FTimeLimit = Seconds; }
  int64_t TimeLimit() const { return FTimeLimit; }
  //! Polled during the transfer (about once a second at least); true stops the download as Stop
  //! does. The command line passes its stop request (SIGINT, SIGTERM, SIGHUP) here.
  void SetStopQuery(std::function<bool()> Query) { FStopQuery = std::move(Query); }
  //! Reads the limits and the CA file of "config.ini" (section CONFIG_SECTION). A value outside
  //! its range raises EConvertError naming the key, the value and the file; missing keys keep the
  //! defaults; a "config.ini" that cannot be read (or is no regular file, or is too large) raises
  //! EInOutError naming it.
  void LoadConfig();

  //! Called with the name of the complete temporary file before it replaces the target: raises
  //! Exception with the reason when the content is not what the caller can use (the download then
  //! fails as any other, and the target stays as it was), EAbort when it was stopped.
  void SetContentCheck(std::function<void(const std::string& FileName)> Check) { FContentCheck = std::move(Check); }

  //! Fetches Url into FileName. Raises Exception with the reason ("HTTP/1.1 404 Not Found", the
  //! transport's message, the content check's) after showing "Download Failed."; a stopped download
  //! raises EAbort. First removes what downloads into FileName that ended without cleaning up (a
  //! process killed outright) left beside it (RemoveStaleParts, with the time limit as the age).
  void Download(const std::string& Url, const std::string& FileName);
  //! Removes the temporary files of downloads into Target that no live download owns: those whose
  //! name holds the id of a process that has ended, and those of the older form without one that are
  //! older than MaxAgeSeconds. Only the user's own regular files; answers how many were removed (each
  //! is noted in the log).
  static int RemoveStaleParts(const std::string& Target, int64_t MaxAgeSeconds);
  //! Asks the running download to stop; the monitor shows position 0 and "Download Stopped." at once.
  void Stop();

  bool Stopped() const { return FStopped; }
  int64_t ContentLength() const { return FContentLength; }

  // Work notifications of a transfer (called from inside Download).
  void BeginTransfer(int64_t ContentLength, bool Chunked);
  void TransferProgress(int64_t BytesReceived);
  void EndTransfer();
  //! Polls the stop query and calls ProcessMessages; true when the download is to stop.
  bool PollStop();

private:
  TProgressMonitor* FMonitor = nullptr;
  std::function<void()> FProcessMessages;
  std::string FCaFile;
  std::function<bool()> FStopQuery;
  std::function<void(const std::string&)> FContentCheck;
  int64_t FMaxSize = DEFAULT_MAX_SIZE_MB * 1024 * 1024;
  int64_t FTimeLimit = DEFAULT_TIME_LIMIT;
  int64_t FContentLength = -1;
  int FProgress = 0;
  int FMax = UNKNOWN_LENGTH_MAX;
  //! Least time between two calls of ProcessMessages from the poll, in milliseconds.
  static constexpr double POLL_INTERVAL_MS = 50;
  double FLastPoll = 0;
  bool FLengthKnown = false;
  bool FEnded = false;
  std::atomic<bool> FStopped{false};
};

//! Url with the password of its user information shown as "***" ("http://u:***@host/..."), for
//! logs and messages; a URL without a password is returned unchanged.
std::string MaskUrlCredentials(const std::string& Url);
