// The downloader against a real HTTP server on 127.0.0.1 (a small Python server started per suite):
// known length, chunked, redirects, an HTTP error, an unreachable port, TLS on an HTTPS URL, stop,
// the size and time limits, a stop request from the command line, credentials in the URL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/run/ProgressMonitor.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "logon/UserFoldersEnv.h"
#include "platform/AppSettings.h"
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

// A body served with status 200 that is not the feed (an HTML page, XML without the records, a
// document cut short) fails the download and keeps the previous download as it was.
TEST_F(FileDownloaderTest, ContentThatIsNotTheFeedKeepsThePreviousDownload) {
  const std::string Target = Dir.File("feed.xml");
  const std::string Session = Dir.File("s.xif");
  const auto SessionFor = [&](const std::string& Path) {
    WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Url(Path) + "\r\nRecordTag=o\r\n");
  };
  SessionFor("/file.xml");
  TXmlSourceOptions Good;
  Good.LoadFromFile(Session, "Load");
  ASSERT_EQ(ReadFile(Target), BODY);
  const struct {
    const char* Path;
    const char* MessagePart;
  } Cases[] = {
      {"/page.html", "Download exception: The downloaded content is not the XML this session loads ("},
      {"/other.xml", "Download exception: The downloaded content holds no o records along the data item path \"|o\""},
      {"/broken.xml", "Download exception: The downloaded content is not the XML this session loads ("},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    SessionFor(C.Path);
    TXmlSourceOptions Options;
    try {
      Options.LoadFromFile(Session, "Load");
      ADD_FAILURE() << "the download was taken";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message().rfind(C.MessagePart, 0), 0u) << E.Message();
      EXPECT_EQ(E.Message().find(".part-"), std::string::npos) << "the message names the temporary file";
    }
    EXPECT_EQ(ReadFile(Target), BODY) << "the previous download was replaced";
    EXPECT_TRUE(OtherFiles(Session).size() == 1 && OtherFiles(Session)[0] == "feed.xml")
        << "a temporary file was left";
  }
}

// A download killed outright leaves its temporary file; the next download into the same target
// removes those no live download owns (the process named in it has ended; the older form without
// a process older than the time limit) and keeps the others.
TEST_F(FileDownloaderTest, TheNextDownloadRemovesThePartsOfEndedRuns) {
  const std::string Target = Dir.File("t.xml");
  const pid_t Ended = ::fork();
  ASSERT_GE(Ended, 0);
  if (Ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(Ended, nullptr, 0), Ended);
  const std::string OfEnded = Target + ".part-" + std::to_string(Ended) + "-a1B2c3";
  const std::string OfLive = Target + ".part-" + std::to_string(::getppid()) + "-d4E5f6";
  const std::string OldForm = Target + ".part-g7H8i9";
  const std::string NewOldForm = Target + ".part-j0K1l2";
  const std::string OtherTarget = Dir.File("u.xml") + ".part-" + std::to_string(Ended) + "-m3N4o5";
  for (const std::string& F : {OfEnded, OfLive, OldForm, NewOldForm, OtherTarget}) WriteFile(F, "partial");
  const auto LongAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
  std::filesystem::last_write_time(OldForm, LongAgo);
  Downloader.SetTimeLimit(3600);
  Downloader.Download(Url("/file.xml"), Target);
  EXPECT_EQ(ReadFile(Target), BODY);
  EXPECT_FALSE(std::filesystem::exists(OfEnded));
  EXPECT_FALSE(std::filesystem::exists(OldForm));
  EXPECT_TRUE(std::filesystem::exists(OfLive)) << "the part of a live process was removed";
  EXPECT_TRUE(std::filesystem::exists(NewOldForm)) << "a part that may still be written was removed";
  EXPECT_TRUE(std::filesystem::exists(OtherTarget)) << "the part of another target was removed";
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

  // A private CA named by the usual environment variables is trusted as well (each alone).
  const char* const CA_ENV[] = {"SSL_CERT_FILE", "CURL_CA_BUNDLE"};
  std::vector<std::string> Saved;
  for (const char* Env : CA_ENV) {
    const char* V = std::getenv(Env);
    Saved.push_back(V ? V : "");
    unsetenv(Env);
  }
  for (const char* Env : CA_ENV) {
    TFileDownloader ByEnv;
    ByEnv.SetMonitor(&Monitor);
    setenv(Env, Cert.c_str(), 1);
    std::filesystem::remove(Target);
    EXPECT_NO_THROW(ByEnv.Download(TlsUrl, Target)) << Env;
    unsetenv(Env);
    EXPECT_TRUE(std::filesystem::exists(Target)) << Env;
  }
  for (size_t I = 0; I < Saved.size(); ++I)
    if (!Saved[I].empty()) setenv(CA_ENV[I], Saved[I].c_str(), 1);
  // ... and the CA file of config.ini.
  {
    const std::string Config = TAppSettings::ConfigFileName();
    std::filesystem::create_directories(std::filesystem::path(Config).parent_path());
    WriteFile(Config, "[Download]\nCaFile=" + Cert + "\n");
    TFileDownloader ByConfig;
    ByConfig.SetMonitor(&Monitor);
    ByConfig.LoadConfig();
    std::filesystem::remove(Target);
    EXPECT_NO_THROW(ByConfig.Download(TlsUrl, Target));
    EXPECT_TRUE(std::filesystem::exists(Target));
    std::filesystem::remove(Config);
  }

  // What starts over TLS does not continue in the clear.
  WriteFile(Target, "old content");
  try {
    Downloader.Download("https://127.0.0.1:" + std::to_string(TlsPort) + "/to-http/" + std::to_string(Port), Target);
    FAIL() << "a redirect from https to http must be refused";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("redirected to the unencrypted address http://127.0.0.1:" + std::to_string(Port)),
              std::string::npos)
        << E.Message();
  }
  EXPECT_EQ(ReadFile(Target), "old content");

  // The certificate names 127.0.0.1, not localhost: the host name check refuses it.
  EXPECT_THROW(Downloader.Download("https://localhost:" + std::to_string(TlsPort) + "/file.xml", Dir.File("h.xml")),
               Exception);
  StopServer(TlsServer);
}


// A body without end (fast, or a trickle of 2 bytes a second) ends at its limit, promptly, and
// leaves the old target and no partial file behind.
struct TLimitCase {
  const char* Name;
  const char* Path;
  int64_t MaxSize;    // bytes
  int64_t TimeLimit;  // seconds
  const char* MessagePart;
};

void PrintTo(const TLimitCase& C, std::ostream* Os) { *Os << C.Name; }

class DownloadLimitTest : public FileDownloaderTest, public ::testing::WithParamInterface<TLimitCase> {
protected:
  static void SetUpTestSuite() { FileDownloaderTest::SetUpTestSuite(); }
  static void TearDownTestSuite() { FileDownloaderTest::TearDownTestSuite(); }
};

TEST_P(DownloadLimitTest, EndlessBodyEndsAtItsLimit) {
  const TLimitCase& C = GetParam();
  std::string Target = Dir.File("endless.xml");
  WriteFile(Target, "old content");
  Downloader.SetMaxSize(C.MaxSize);
  Downloader.SetTimeLimit(C.TimeLimit);
  const auto Start = std::chrono::steady_clock::now();
  try {
    Downloader.Download(Url(C.Path), Target);
    FAIL() << "an endless body must not end in success";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(C.MessagePart), std::string::npos) << E.Message();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  EXPECT_EQ(Monitor.Status, "Download Failed.");
  EXPECT_EQ(ReadFile(Target), "old content");
  EXPECT_TRUE(OtherFiles(Target).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, DownloadLimitTest,
                         ::testing::Values(TLimitCase{"Endless", "/endless", 1024 * 1024, 3600, "size limit of 1048576"},
                                           TLimitCase{"Trickle", "/trickle", 1024 * 1024, 1, "time limit of 1 seconds"},
                                           // The announced length alone is over the limit.
                                           TLimitCase{"Announced", "/slow", 1024 * 1024, 3600, "size limit"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The session's keys and "config.ini" set the limits; values outside their ranges are refused
// before anything is fetched, naming the key.
TEST_F(FileDownloaderTest, LimitsComeFromTheSessionAndConfigAndAreParsedStrictly) {
  const std::string Target = Dir.File("src.xml");
  const std::string Session = Dir.File("s.xif");
  auto Load = [&](const std::string& Keys) {
    WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Url("/endless") + "\r\nRecordTag=o\r\n" + Keys);
    TXmlSourceOptions Options;
    Options.LoadFromFile(Session, "Load");
  };
  auto MessageOf = [&](const std::string& Keys) {
    try {
      Load(Keys);
    } catch (const std::exception& E) {
      return std::string(E.what());
    }
    return std::string("no error");
  };
  EXPECT_NE(MessageOf("DownloadMaxSize=1\r\n").find("size limit of 1048576 bytes"), std::string::npos);
  for (const char* Bad : {"DownloadMaxSize=0\r\n", "DownloadMaxSize=1x\r\n", "DownloadTimeLimit=-5\r\n",
                          "DownloadTimeLimit=99999999\r\n"}) {
    const std::string M = MessageOf(Bad);
    EXPECT_NE(M.find(std::string(Bad).substr(0, std::string(Bad).find('='))), std::string::npos) << Bad << ": " << M;
  }
  const std::string Config = TAppSettings::ConfigFileName();
  std::filesystem::create_directories(std::filesystem::path(Config).parent_path());
  WriteFile(Config, "[Download]\nMaxSize=1\n");
  EXPECT_NE(MessageOf("").find("size limit of 1048576 bytes"), std::string::npos);
  WriteFile(Config, "[Download]\nTimeLimit=soon\n");
  EXPECT_NE(MessageOf("").find("TimeLimit"), std::string::npos);
  std::filesystem::remove(Config);
  EXPECT_FALSE(std::filesystem::exists(Target));
  EXPECT_TRUE(OtherFiles(Session).empty());
}

// SIGTERM on a command-line run sets the stop request: a download that receives next to nothing
// ends within about a second and keeps no partial file.
TEST_F(FileDownloaderTest, CommandLineStopEndsATrickleAtOnce) {
  const std::string Target = Dir.File("trickle.xml");
  const std::string Session = Dir.File("s.xif");
  WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Url("/trickle") + "\r\nRecordTag=o\r\n");
  ClearCmdLineStop();
  std::thread Signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RequestCmdLineStop(SIGTERM);
  });
  const auto Start = std::chrono::steady_clock::now();
  TXmlSourceOptions Options;
  EXPECT_THROW(Options.LoadFromFile(Session, "Load"), Exception);
  const auto Took = std::chrono::steady_clock::now() - Start;
  Signaller.join();
  ClearCmdLineStop();
  EXPECT_LT(Took, std::chrono::milliseconds(2500));
  EXPECT_FALSE(std::filesystem::exists(Target));
  EXPECT_TRUE(OtherFiles(Session).empty());
}

// A password in the URL never reaches the log or a message.
TEST_F(FileDownloaderTest, CredentialsInTheUrlAreMasked) {
  TMemoryLogAppender Lines;
  TLogger& Log = TLog::GetLogger("cmdline");
  Log.AddAppender(&Lines);
  const std::string Target = Dir.File("auth.xml");
  const std::string Session = Dir.File("s.xif");
  const std::string Secret = "http://reader:s3cret@127.0.0.1:" + std::to_string(Port);
  WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=" + Secret + "/file.xml\r\nRecordTag=o\r\n");
  TXmlSourceOptions Options;
  Options.LoadFromFile(Session, "Load");
  EXPECT_EQ(ReadFile(Target), BODY);
  EXPECT_EQ(Options.Description(), "http://reader:***@127.0.0.1:" + std::to_string(Port) + "/file.xml");
  WriteFile(Session, "[Load]\r\nSourceFile=" + Target + "\r\nSourceUrl=http://reader:s3cret@127.0.0.1:1/x.xml\r\n");
  try {
    Options.LoadFromFile(Session, "Load");
    FAIL() << "nobody listens on port 1";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().find("s3cret"), std::string::npos) << E.Message();
  }
  Log.RemoveAppender(&Lines);
  const std::string Text = Lines.GetText();
  EXPECT_NE(Text.find("From http://reader:***@127.0.0.1:" + std::to_string(Port) + "/file.xml"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("s3cret"), std::string::npos) << Text;
  EXPECT_EQ(MaskUrlCredentials("see https://u:p@h/x and http://v@h2:8/y"), "see https://u:***@h/x and http://v@h2:8/y");
}
}  // namespace
