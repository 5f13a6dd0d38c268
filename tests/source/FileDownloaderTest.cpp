// The downloader against a real HTTP server on 127.0.0.1 (a small Python server started per suite):
// known length, chunked, redirects, an HTTP error, an unreachable port, TLS on an HTTPS URL, stop.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "engine/run/ProgressMonitor.h"
#include "platform/Process.h"
#include "source/FileDownloader.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

const std::string BODY = "<?xml version=\"1.0\"?>\n<r><o><t>downloaded</t></o></r>\n";

//! Writes down every call as text.
class TRecordingMonitor : public TProgressMonitor {
public:
  std::vector<std::string> Calls;
  int Max = -1, Finished = -1, Last = -1;
  std::string Status;
  void SetMax(int Total) override { Max = Total; Calls.push_back("max " + std::to_string(Total)); }
  void Update(int Position) override { Last = Position; Calls.push_back("update " + std::to_string(Position)); }
  void Finish(int Position) override { Finished = Position; Calls.push_back("finish " + std::to_string(Position)); }
  void Reset() override { Calls.push_back("reset"); }
  void SetErrorText(const std::string&) override {}
  void SetStatusText(const std::string& Text) override { Status = Text; Calls.push_back(Text); }
};

class FileDownloaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { StartServer({}, Server, Port); }
  static void TearDownTestSuite() { StopServer(Server); }

 public:
  //! Starts the Python test server with Args; answers its process and port (0 when it failed).
  static void StartServer(const std::vector<std::string>& Args, std::unique_ptr<TChildProcess>& Child, int& ServerPort) {
    ServerPort = 0;
    std::vector<std::string> Argv = {TestSupport::DataPath("source/http_test_server.py")};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    Child = std::make_unique<TChildProcess>("python3", Argv, TProcessOptions{}, TChildProcess::TOutput::Pipe);
    std::string Line;
    char C = 0;
    while (Line.size() < 32 && ::read(Child->OutPipe(), &C, 1) == 1 && C != '\n') Line += C;
    ASSERT_FALSE(Line.empty()) << "test server did not start";
    ServerPort = std::atoi(Line.c_str());
    ASSERT_GT(ServerPort, 0);
  }
  static void StopServer(std::unique_ptr<TChildProcess>& Child) {
    if (Child) {
      Child->Kill(SIGTERM);
      Child->Wait();
      Child.reset();
    }
  }

 protected:
  static std::string Url(const std::string& Path) { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

  //! Files of the folder other than the target (a left-over temporary file would show here).
  std::vector<std::string> OtherFiles(const std::string& Target) {
    std::vector<std::string> Out;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
      if (E.path().string() != Target) Out.push_back(E.path().filename().string());
    return Out;
  }

  static inline std::unique_ptr<TChildProcess> Server;
  static inline int Port = 0;
  TTempDir Dir;
  TRecordingMonitor Monitor;
  TFileDownloader Downloader;
  void SetUp() override { Downloader.SetMonitor(&Monitor); }
};

TEST_F(FileDownloaderTest, KnownLength) {
  std::string Target = Dir.File("a.xml");
  Downloader.Download(Url("/file.xml"), Target);
  EXPECT_EQ(ReadFile(Target), BODY);
  EXPECT_EQ(Monitor.Max, static_cast<int>(BODY.size()));
  EXPECT_EQ(Monitor.Finished, static_cast<int>(BODY.size()));
  EXPECT_EQ(Monitor.Status, "Download Complete.");
  EXPECT_EQ(Monitor.Calls.front(), "reset");
  EXPECT_TRUE(OtherFiles(Target).empty());
}

TEST_F(FileDownloaderTest, ChunkedShowsMovingEstimate) {
  std::string Target = Dir.File("c.xml");
  Downloader.Download(Url("/chunked"), Target);
  EXPECT_EQ(ReadFile(Target), BODY);
  EXPECT_EQ(Monitor.Max, 100);
  EXPECT_EQ(Monitor.Finished, 100);
  std::vector<std::string> Updates;
  for (const auto& C : Monitor.Calls)
    if (C.rfind("update", 0) == 0) Updates.push_back(C);
  ASSERT_GE(Updates.size(), 2u);
  EXPECT_EQ(Updates[0], "update 5");
  EXPECT_EQ(Updates[1], "update 10");
}

TEST_F(FileDownloaderTest, RedirectsAreFollowed) {
  for (const char* Path : {"/redirect", "/redirect-twice"}) {
    std::string Target = Dir.File(std::string("r") + (Path + 1) + ".xml");
    Downloader.Download(Url(Path), Target);
    EXPECT_EQ(ReadFile(Target), BODY) << Path;
  }
}

TEST_F(FileDownloaderTest, FailuresLeaveTargetUntouched) {
  std::string Target = Dir.File("keep.xml");
  WriteFile(Target, "old content");
  struct TCase {
    std::string Url;
    std::string MessagePart;
  } Cases[] = {
      {Url("/missing"), "HTTP/1.1 404 Not Found"},
      {"http://127.0.0.1:1/nothing", ""},  // nobody listens on port 1
      {"HTTPS://127.0.0.1:" + std::to_string(Port) + "/file.xml", ""},  // TLS spoken to a plain server
      {"ftp://127.0.0.1/x.xml", ""},  // only HTTP and HTTPS are fetched
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Url);
    Monitor.Status.clear();
    try {
      Downloader.Download(C.Url, Target);
      FAIL() << "download should fail";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(C.MessagePart), std::string::npos) << E.Message();
      EXPECT_FALSE(E.Message().empty());
    }
    EXPECT_EQ(Monitor.Status, "Download Failed.");
    EXPECT_EQ(Monitor.Last, 0);
    EXPECT_EQ(ReadFile(Target), "old content");
    EXPECT_TRUE(OtherFiles(Target).empty());
  }
}

TEST_F(FileDownloaderTest, StopEndsTransferAtOnce) {
  std::string Target = Dir.File("slow.xml");
  WriteFile(Target, "old content");
  int Steps = 0;
  std::string StatusAtStop;
  Downloader.SetProcessMessages([&] {
    if (++Steps == 3) {
      Downloader.Stop();
      StatusAtStop = Monitor.Status;
    }
  });
  EXPECT_THROW(Downloader.Download(Url("/slow"), Target), EAbort);
  EXPECT_EQ(StatusAtStop, "Download Stopped.");
  EXPECT_EQ(Monitor.Status, "Download Stopped.");
  EXPECT_EQ(Monitor.Last, 0);
  EXPECT_EQ(Monitor.Finished, -1);
  EXPECT_EQ(ReadFile(Target), "old content");
  EXPECT_TRUE(OtherFiles(Target).empty());
}

TEST_F(FileDownloaderTest, SourceOptionsDownloadOnLoad) {
  std::string Target = Dir.File("src.xml");
  std::string Session = Dir.File("s.xif");
  WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Url("/file.xml") + "\r\nRecordTag=o\r\n");
  TXmlSourceOptions Options;
  Options.LoadFromFile(Session, "Load");  // not in GUI mode: always downloads
  EXPECT_EQ(ReadFile(Target), BODY);
  EXPECT_EQ(Options.DataItem(), "|o");
  EXPECT_EQ(Options.Description(), Url("/file.xml"));
  Options.PrepareConvert();
  EXPECT_EQ(Options.OriginColumns().Items(), std::vector<std::string>{"t"});

  WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Url("/gone") + "\r\n");
  try {
    Options.LoadFromFile(Session, "Load");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Download exception: HTTP/1.1 404 Not Found");
  }
  EXPECT_EQ(ReadFile(Target), BODY);
}

TEST_F(FileDownloaderTest, HttpsVerifiesTheServer) {
  std::string Cert = Dir.File("cert.pem"), Key = Dir.File("key.pem");
  std::string OpenSsl;
  for (const char* Folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (std::filesystem::exists(std::string(Folder) + "/openssl")) OpenSsl = std::string(Folder) + "/openssl";
  if (OpenSsl.empty()) GTEST_SKIP() << "the openssl command is not installed";
  auto Made = TestSupport::RunProgram(OpenSsl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key, "-out",
                                                  Cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                                  "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(Made.ExitCode, 0) << Made.Stderr;
  std::unique_ptr<TChildProcess> TlsServer;
  int TlsPort = 0;
  StartServer({Cert, Key}, TlsServer, TlsPort);
  std::string TlsUrl = "HTTPS://127.0.0.1:" + std::to_string(TlsPort) + "/file.xml";
  std::string Target = Dir.File("tls.xml");

  // A certificate nobody vouches for is refused.
  EXPECT_THROW(Downloader.Download(TlsUrl, Target), Exception);
  EXPECT_FALSE(std::filesystem::exists(Target));

  // Trusted, the same server delivers over TLS (the scheme written in capitals).
  Downloader.SetCaFile(Cert);
  Downloader.Download(TlsUrl, Target);
  EXPECT_EQ(ReadFile(Target), BODY);

  // The certificate names 127.0.0.1, not localhost: the host name check refuses it.
  EXPECT_THROW(Downloader.Download("https://localhost:" + std::to_string(TlsPort) + "/file.xml", Dir.File("h.xml")),
               Exception);
  StopServer(TlsServer);
}

}  // namespace
