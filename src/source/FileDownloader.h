#pragma once
// Fetches an HTTP or HTTPS URL into a local file, reporting progress to a progress monitor.
//
// Redirects are followed (HTTP and HTTPS only); HTTPS requires TLS 1.2 or later with the server's
// certificate and host name verified. The body streams into a temporary file beside the target, which
// is renamed over the target only when the whole body has arrived, so a failed or stopped download
// leaves an existing target untouched. Runs on the calling thread; ProcessMessages (when set) is
// called after every progress step so that a window stays responsive and Stop can be pressed.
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

  TFileDownloader();
  ~TFileDownloader() override;
  TFileDownloader(const TFileDownloader&) = delete;
  TFileDownloader& operator=(const TFileDownloader&) = delete;

  //! The monitor (not owned); must be set before Download.
  void SetMonitor(TProgressMonitor* Monitor) { FMonitor = Monitor; }
  //! Called after every progress step (the GUI processes its pending events there).
  void SetProcessMessages(std::function<void()> Fn) { FProcessMessages = std::move(Fn); }
  //! Extra certificate authorities (a PEM file) trusted besides the system's; for private servers.
  void SetCaFile(const std::string& FileName) { FCaFile = FileName; }

  //! Fetches Url into FileName. Raises Exception with the reason ("HTTP/1.1 404 Not Found", the
  //! transport's message) after showing "Download Failed."; a stopped download raises EAbort.
  void Download(const std::string& Url, const std::string& FileName);
  //! Asks the running download to stop; the monitor shows position 0 and "Download Stopped." at once.
  void Stop();

  bool Stopped() const { return FStopped; }
  int64_t ContentLength() const { return FContentLength; }

  // Work notifications of a transfer (called from inside Download).
  void BeginTransfer(int64_t ContentLength, bool Chunked);
  void TransferProgress(int64_t BytesReceived);
  void EndTransfer();

private:
  TProgressMonitor* FMonitor = nullptr;
  std::function<void()> FProcessMessages;
  std::string FCaFile;
  int64_t FContentLength = -1;
  int FProgress = 0;
  int FMax = UNKNOWN_LENGTH_MAX;
  bool FLengthKnown = false;
  bool FEnded = false;
  std::atomic<bool> FStopped{false};
};
