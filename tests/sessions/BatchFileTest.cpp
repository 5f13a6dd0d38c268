/*
 * Tests building a shell script that reruns a saved import session. It covers the proposed script
 * and log names, password masking, validation, the script's bytes and mode, and how the logon is
 * stored in the session file. TLogonBatchFileCreateLogic validates its inputs, writes the script
 * and reports through a TBatchDialogActions object, while TBatchOptions is used directly for
 * quoting, temporary files and control characters. The fixture sets the script's program path
 * before each test and clears it after, because that path is process-wide state read when the
 * script text is built.
 */
#include "sessions/BatchFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "logon/DBLogonOption.h"
#include "logon/PasswordCipher.h"
#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// Returns the permission bits of F, or 0 when stat fails, so a missing file never matches an
// expected mode.
unsigned ModeOf(const std::string& F) {
  struct stat St{};
  if (stat(F.c_str(), &St) != 0) return 0;
  return St.st_mode & 0777;
}

// The password holds a double quote, so tests can check that it never appears in the script or the
// session file.
void FillLogon(TOracleDBLogonOption& O) {
  O.Username = "SCOTT";
  O.Password = "ti\"ger";
  O.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
  O.Server = "db1";
  O.Port = "1521";
  O.Database = "ORCL";
  O.Mode = "normal";
  O.UseUnicode = "False";
}

// Records each dialog action instead of showing or running anything, so tests can assert on
// exactly what the logic asked for.
class TRecordingActions : public TBatchDialogActions {
public:
  std::vector<std::string> Messages, Opened, Scheduled;
  void ShowMessage(const std::string& T) override { Messages.push_back(T); }
  void OpenFile(const std::string& F) override { Opened.push_back(F); }
  void ScheduleTask(const std::string& F) override { Scheduled.push_back(F); }
};

class BatchFile : public ::testing::Test {
protected:
  void SetUp() override { SetBatchProgramPath("/opt/tavrolin/bin/tavrolin"); }
  void TearDown() override { SetBatchProgramPath(""); }
  TTempDir Dir;
};

TEST_F(BatchFile, ProposedNamesAndMasking) {
  struct {
    const char* Session;
    const char* Log;
    const char* Batch;
  } Cases[] = {
      {"/imports/orders.xif", "/imports/orders.log", "/imports/orders.sh"},
      {"/imports/x.xif.d/orders.xif", "/imports/x.xif.d/orders.log", "/imports/x.xif.d/orders.sh"},
      {"/imports/all.xin", "/imports/all.log", "/imports/all.sh"},
  };
  for (const auto& C : Cases) {
    // Only the last extension of the file name is replaced, both '.xif' and '.xin' in these cases.
    // The '.xif' inside the folder name 'x.xif.d' is left alone.
    TProposedBatchNames N = ProposeBatchNames(C.Session);
    EXPECT_EQ(N.LogFile, C.Log);
    EXPECT_EQ(N.BatchFile, C.Batch);
  }
  // The value of the first password="..." is replaced by six asterisks whatever its length, a
  // later one is left as is, and text without a password comes back unchanged.
  EXPECT_EQ(MaskPassword(" oracle_username=\"u\" oracle_password=\"secret\" oracle_database=\"d\""),
            " oracle_username=\"u\" oracle_password=\"******\" oracle_database=\"d\"");
  EXPECT_EQ(MaskPassword(" oracle_username=\"u\""), " oracle_username=\"u\"");
  EXPECT_EQ(MaskPassword("password=\"a\" password=\"b\""), "password=\"******\" password=\"b\"");
}

TEST_F(BatchFile, ScriptBytesModeAndStoredLogon) {
  const std::string Session = Dir.File("orders.xif");
  WriteFile(Session, "[Load]\nDestTable=ORDERS\n");
  // The session file starts world-readable so the test can see OkClick tighten it to 0600 once a
  // logon is stored in it.
  chmod(Session.c_str(), 0644);
  const std::string Script = Dir.File("orders.sh");
  // A script already at that name must be replaced wholly, not appended to.
  WriteFile(Script, "old content that must go\n");

  TOracleDBLogonOption Logon;
  FillLogon(Logon);
  TLogonBatchFileCreateLogic Logic;
  Logic.Options.TargetLogon = &Logon;
  EXPECT_EQ(Logic.DestDBTypeText(), "Oracle (Target DB)");
  EXPECT_EQ(Logic.SourceDBTypeText(), "");
  // Server, port and database are joined with colons into one connect string, and the password
  // appears only masked.
  EXPECT_EQ(Logic.DestDBOptionText(),
            " oracle_username=\"SCOTT\" oracle_password=\"******\" oracle_database=\"db1:1521:ORCL\" "
            "oracle_mode=\"normal\" oracle_unicode=\"False\"");
  EXPECT_EQ(Logic.DestDBOptionText().find("ti"), std::string::npos);

  TRecordingActions Actions;
  ASSERT_TRUE(Logic.OkClick(Session, Dir.File("orders.log"), Script, Actions));
  // The program and each file name are double-quoted. The logon options are not in the script at
  // all: the run reads them from the session file.
  EXPECT_EQ(ReadFile(Script), "#!/bin/sh\n\"/opt/tavrolin/bin/tavrolin\"  session=\"" + Session + "\" logfile=\"" +
                                  Dir.File("orders.log") + "\"\n");
  // The script is readable, writable and executable by its owner only.
  EXPECT_EQ(ModeOf(Script), 0700u);
  ASSERT_EQ(Actions.Messages.size(), 1u);
  // "Save Password" is off: the password stays out of the session, and the message says how a run
  // gets it.
  EXPECT_EQ(Actions.Messages[0], "File " + Script + " Created.\r\n" + PASSWORD_NOT_SAVED_NOTE);
  EXPECT_EQ(Actions.Opened, std::vector<std::string>{Script});

  // The logon went into "TargetDB" without its password; the session file is owner-only now.
  TMyIniFile Ini(Session);
  EXPECT_EQ(Ini.ReadString("TargetDB", "Password", "?"), "");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Username", ""), "SCOTT");
  EXPECT_EQ(Ini.ReadString("Load", "DestTable", ""), "ORDERS");
  EXPECT_EQ(ReadFile(Session).find("ti\"ger"), std::string::npos);
  EXPECT_EQ(ModeOf(Session), 0600u);
  TOracleDBLogonOption Back;
  Back.LoadFromIni(Session, "TargetDB");
  EXPECT_EQ(Back.Password, "");
  EXPECT_EQ(Back.Username, "SCOTT");
  // The folder must not be empty, so the loop below really checks something.
  EXPECT_EQ(fs::directory_iterator(Dir.Path()) == fs::directory_iterator(), false);
  for (const auto& E : fs::directory_iterator(Dir.Path()))  // no temporary file left behind
    EXPECT_EQ(E.path().string().find(".tmp"), std::string::npos) << E.path();
}

TEST_F(BatchFile, ValidationWritesNothing) {
  const std::string Session = Dir.File("s.xif");
  WriteFile(Session, "[Load]\n");
  TOracleDBLogonOption Logon;
  FillLogon(Logon);
  struct {
    std::string Session, Log, Batch;
    bool WithPassword;
    const char* Message;
  } Cases[] = {
      {Session, Dir.File("s.log"), "", true, "Please enter batch file name."},
      {Session, "", Dir.File("s.sh"), true, "Please enter log file name."},
      {"", Dir.File("s.log"), Dir.File("s.sh"), true, "Please enter sessoin file name."},
      {Session, Dir.File("s.log"), Dir.File("s.sh"), false, "Please enter Password."},
  };
  // Each case leaves out one required input. OkClick must return false, show exactly that one
  // message, open nothing, create no script and leave the session file untouched.
  for (const auto& C : Cases) {
    Logon.Password = C.WithPassword ? "pw" : "";
    TLogonBatchFileCreateLogic Logic;
    Logic.Options.TargetLogon = &Logon;
    TRecordingActions Actions;
    EXPECT_FALSE(Logic.OkClick(C.Session, C.Log, C.Batch, Actions));
    EXPECT_EQ(Actions.Messages, std::vector<std::string>{C.Message});
    EXPECT_TRUE(Actions.Opened.empty());
    EXPECT_FALSE(fs::exists(Dir.File("s.sh")));
    EXPECT_EQ(ReadFile(Session), "[Load]\n");
  }
}

TEST_F(BatchFile, ScheduleTaskHandsOverTheScript) {
  const std::string Session = Dir.File("s.xif");
  TOracleDBLogonOption Logon;
  FillLogon(Logon);
  TLogonBatchFileCreateLogic Logic;
  Logic.Options.TargetLogon = &Logon;
  TRecordingActions Actions;
  // Scheduling writes the script and hands its path to ScheduleTask without a confirmation
  // message, even though the session file was never created here.
  ASSERT_TRUE(Logic.ScheduleTaskClick(Session, Dir.File("s.log"), Dir.File("s.sh"), Actions));
  EXPECT_EQ(Actions.Scheduled, std::vector<std::string>{Dir.File("s.sh")});
  EXPECT_TRUE(Actions.Messages.empty());
}

TEST_F(BatchFile, ScriptPassesOddNamesThroughTheShellUnchanged) {
  // The script's program records its arguments, one per line.
  const std::string Recorder = Dir.File("record args.sh");
  // The recorder finds its folder through dirname of $0, so it still works from a path that holds
  // a blank.
  WriteFile(Recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
  chmod(Recorder.c_str(), 0700);
  SetBatchProgramPath(Recorder);
  // The folder name holds a variable, a command substitution, quotes and a backslash. If the
  // script's quoting let the shell expand any of them, args.txt would differ from the names given.
  fs::create_directories(Dir.Path() / "a $HOME `id` \"q\" \\b");
  TBatchOptions O;
  O.SessionFile = Dir.File("a $HOME `id` \"q\" \\b/my session.xif");
  O.LogFile = Dir.File("run $(id).log");
  O.BatchFile = Dir.File("run.sh");
  ASSERT_TRUE(O.Validate());
  O.CreateBatchFile();
  auto R = RunProgram(O.BatchFile, {});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_EQ(ReadFile(Dir.File("args.txt")), "session=" + O.SessionFile + "\nlogfile=" + O.LogFile + "\n");
}


// The script is written through a temporary file beside it. A link planted where a predictable
// temporary name would be (a shared folder, another user) is neither written through nor followed.
TEST_F(BatchFile, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
  const std::string Victim = Dir.File("victim.txt");
  WriteFile(Victim, "precious");
  chmod(Victim.c_str(), 0640);
  TBatchOptions O;
  O.SessionFile = Dir.File("s.xif");
  O.LogFile = Dir.File("s.log");
  O.BatchFile = Dir.File("s.sh");
  // Links are planted at both a pid-suffixed and a plain .tmp name. Writing through either one
  // would overwrite the victim's text or change its mode.
  for (const std::string& Name : {O.BatchFile + ".tmp" + std::to_string(::getpid()), O.BatchFile + ".tmp"})
    fs::create_symlink(Victim, Name);
  ASSERT_TRUE(O.Validate());
  O.CreateBatchFile();
  EXPECT_EQ(ReadFile(Victim), "precious");
  EXPECT_EQ(ModeOf(Victim), 0640u);
  // The script must be a regular file with the full expected text, not the planted link left in
  // place.
  EXPECT_EQ(ReadFile(O.BatchFile), O.BatchFileText());
  EXPECT_FALSE(fs::is_symlink(O.BatchFile));
  EXPECT_EQ(ModeOf(O.BatchFile), 0700u);
}

// One command line: a control character in any name it holds is refused and nothing is written.
TEST_F(BatchFile, ControlCharacterInANameWritesNothing) {
  struct TCase {
    std::string Session, Log, Program;
  } Cases[] = {
      {Dir.File("s.xif\nrm -rf ~"), Dir.File("s.log"), "/opt/tavrolin/bin/tavrolin"},
      {Dir.File("s.xif"), Dir.File("s.log\rtouch x"), "/opt/tavrolin/bin/tavrolin"},
      {Dir.File("s.xif"), Dir.File("s\x1b.log"), "/opt/tavrolin/bin/tavrolin"},
      {Dir.File("s.xif"), Dir.File("s.log"), "/opt/tavrolin/bin/tavrolin\nid"},
  };
  // A line feed, carriage return or escape in the session, log or program path could end the
  // script's one command line or start another. CreateBatchFile must throw before s.sh exists,
  // without Validate being called first.
  for (const auto& C : Cases) {
    SetBatchProgramPath(C.Program);
    TBatchOptions O;
    O.SessionFile = C.Session;
    O.LogFile = C.Log;
    O.BatchFile = Dir.File("s.sh");
    EXPECT_THROW(O.CreateBatchFile(), EConvertError);
    EXPECT_FALSE(fs::exists(O.BatchFile));
  }
}
}  // namespace
