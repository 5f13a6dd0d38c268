// A Replace load stopped (SIGTERM, as the Stop button) before its emptying has started never empties
// the table: stopped at once, while the table is checked or emptied under another session's lock,
// or while a large file is surveyed, the run ends as stopped (exit code 2), says that nothing was
// changed, and every table holds its old rows. One table and related tables, one file and a folder
// loaded four at once, on the stand-in transport and through the tests' client library.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "platform/Process.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

enum class TShape { Table, TableParallel, Related, RelatedParallel };
enum class TMoment {
  Early,      // at once: as soon as the run has written its log's first line
  EmptyLock,  // while the emptying waits on another session's lock (exclusive mode)
  CheckLock,  // while the table's check waits on another session's lock (access exclusive mode)
  Survey      // while the first file, a large one, is surveyed
};

struct TStopCase {
  const char* Name;
  TShape Shape;
  TMoment Moment;
};

void PrintTo(const TStopCase& C, std::ostream* Os) { *Os << C.Name; }

bool IsRelated(TShape S) { return S == TShape::Related || S == TShape::RelatedParallel; }
bool IsFolder(TShape S) { return S == TShape::TableParallel || S == TShape::RelatedParallel; }

//! Records of the one-table files: ID from First on, a name.
std::string ItemsXml(int Count, int First) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
  X.reserve(static_cast<size_t>(Count) * 48 + 64);
  for (int I = First; I < First + Count; ++I)
    X += "<item><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + "</NAME></item>\n";
  return X + "</items>\n";
}

//! Where the file descriptor of Pid that has File open stands (-1 while none has it open).
long long ReadPosition(pid_t Pid, const fs::path& File) {
  std::error_code Ec;
  const fs::path Fds = "/proc/" + std::to_string(Pid) + "/fd";
  for (fs::directory_iterator It(Fds, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code LinkEc;
    if (fs::read_symlink(It->path(), LinkEc) != File) continue;
    std::ifstream Info("/proc/" + std::to_string(Pid) + "/fdinfo/" + It->path().filename().string());
    std::string Key;
    long long Pos = -1;
    while (Info >> Key)
      if (Key == "pos:" && (Info >> Pos)) return Pos;
  }
  return -1;
}

class ReplaceStopTest : public testing::TestWithParam<std::tuple<TStopCase, bool>> {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    C = Standin::Connect();
    Prefix = "RSTOP" + std::to_string(::getpid()) + "_";
    DropAll();
  }
  void TearDown() override {
    if (Locker) Standin::TryExec(*Locker, "rollback");
    Locker.reset();
    if (C) DropAll();
  }
  void DropAll() {
    for (const char* Name : {"TAX", "LINE", "INV", "T"}) Standin::TryExec(*C, "drop table \"" + T(Name) + "\"");
  }
  std::string T(const std::string& Name) const { return Prefix + Name; }
  const TStopCase& Case() const { return std::get<0>(GetParam()); }
  bool Oci() const { return std::get<1>(GetParam()); }

  //! The tables with their old rows.
  void CreateTables() {
    if (IsRelated(Case().Shape)) {
      RelatedInvoices::CreateNaturalKeyTables(*C, T("INV"), T("LINE"), T("TAX"));
      C->ExecSQL("insert into \"" + T("INV") + "\" (\"ID\", \"CUSTOMER\") values (1, 'OLD')");
      C->ExecSQL("insert into \"" + T("LINE") + "\" (\"INV_ID\", \"POS\", \"SKU\", \"QTY\") values (1, 1, 'OLD', 9)");
      C->ExecSQL("insert into \"" + T("TAX") + "\" (\"INV_ID\", \"LINE_POS\", \"KIND\", \"RATE\") values (1, 1, 'OLD', 7)");
      return;
    }
    C->ExecSQL("create table \"" + T("T") + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20))");
    for (int I = 1; I <= 3; ++I)
      C->ExecSQL("insert into \"" + T("T") + "\" (\"ID\", \"NAME\") values (" + std::to_string(I) + ", 'old " +
                 std::to_string(I) + "')");
  }
  //! What every table of the case holds.
  TRows Held() {
    TRows All;
    const std::vector<std::string> Tables =
        IsRelated(Case().Shape) ? std::vector<std::string>{"INV", "LINE", "TAX"} : std::vector<std::string>{"T"};
    for (const std::string& Name : Tables)
      for (auto& Row : Standin::Rows(*C, "select * from \"" + T(Name) + "\" order by 1, 2")) {
        Row.insert(Row.begin(), Name);
        All.push_back(std::move(Row));
      }
    return All;
  }
  //! The table the lock is held on: the one the emptying of Replace waits for.
  std::string LockedTable() const { return IsRelated(Case().Shape) ? T("INV") : T("T"); }

  //! The data: one file, or four in folder "in". The first one is large where the stop must come
  //! before the emptying by time alone: its survey takes longer than the start of the run.
  std::string FirstFile() const { return IsFolder(Case().Shape) ? Dir.File("in/f0.xml") : Dir.File("data.xml"); }
  void WriteData() {
    const bool Large = Case().Moment == TMoment::Survey || Case().Moment == TMoment::Early;
    const int Files = IsFolder(Case().Shape) ? 4 : 1;
    if (Files > 1) fs::create_directories(Dir.File("in"));
    for (int F = 0; F < Files; ++F) {
      const std::string Path = F == 0 ? FirstFile() : Dir.File("in/f" + std::to_string(F) + ".xml");
      const int First = 1000 + F * 1000000;
      if (IsRelated(Case().Shape)) {
        RelatedInvoices::TInvoices Inv;
        Inv.Count = Large && F == 0 ? 250000 : 300;
        Inv.First = First;
        WriteFile(Path, RelatedInvoices::Xml(Inv));
      } else {
        WriteFile(Path, ItemsXml(Large && F == 0 ? 900000 : 300, First));
      }
    }
  }
  std::string Session() const {
    const TShape S = Case().Shape;
    std::string Text = "[Load]\r\n";
    Text += IsFolder(S) ? "ConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=" +
                              Dir.File("in") + "/\r\nRecursive=0\r\nFilter=*.xml\r\nMoveFiles=0\r\nParallel=4\r\n"
                        : "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                              Dir.File("data.xml") + "\r\n";
    Text += "LoadType=1\r\n";
    if (!IsRelated(S))
      Text += "DataItem=<items>|<item>\r\nDestTable=" + T("T") + "\r\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\r\n";
    else
      Text += "DataItem=<invoices>|<invoice>\r\nDestTable=" + T("INV") + "\r\nDestFields=ID***|CUSTOMER***\r\n\r\n"
              "[RelatedTables]\r\nTables=2\r\nKeyColumns=ID\r\n\r\n"
              "[RelatedTable1]\r\nElement=line\r\nParent=0\r\nDestTable=" + T("LINE") +
              "\r\nFields=sku*SKU|qty*QTY\r\nParentKeyColumns=INV_ID\r\nPositionColumn=POS\r\nKeyColumns=INV_ID|POS\r\n\r\n"
              "[RelatedTable2]\r\nElement=tax\r\nParent=1\r\nDestTable=" + T("TAX") +
              "\r\nFields=kind*KIND|.*RATE\r\nParentKeyColumns=INV_ID|LINE_POS\r\n";
    const std::string Path = Dir.File(IsFolder(S) ? "replace.xin" : "replace.xif");
    WriteFile(Path, Text);
    return Path;
  }

  //! Another session holds LockedTable in Mode until the test ends.
  void HoldLock(const std::string& Mode) {
    Locker = Standin::Connect();
    Locker->StartTransaction();
    Locker->ExecSQL("lock table \"" + LockedTable() + "\" in " + Mode + " mode");
  }
  //! Waits until a statement of the run waits on the server for a lock on one of the case's tables.
  bool WaitForLockWait(TChildProcess& Run) {
    const std::string Sql = "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and pid <> "
                            "pg_backend_pid() and query like '%" + Prefix + "%'";
    for (int Poll = 0; Poll < 60 * 50; ++Poll) {
      if (Standin::Rows(*C, Sql).at(0).at(0) != "0") return true;
      if (Run.TryWait()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  //! Waits until the run has written the first line of its log (it names the session, before logon).
  static bool WaitForLogLine(TChildProcess& Run, const std::string& LogFile) {
    for (int Poll = 0; Poll < 10 * 1000; ++Poll) {
      std::error_code Error;
      if (fs::file_size(LogFile, Error) > 0 && !Error) return true;
      if (Run.TryWait()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  //! Waits until the run reads its first file, well inside it (neither its head nor its end).
  bool WaitForSurvey(TChildProcess& Run) {
    const fs::path File = fs::canonical(FirstFile());
    const long long Size = static_cast<long long>(fs::file_size(File));
    const long long Margin = 4 * 1024 * 1024;
    for (int Poll = 0; Poll < 60 * 500; ++Poll) {
      const long long Pos = ReadPosition(Run.Pid(), File);
      if (Pos > Margin && Pos < Size - Margin) return true;
      if (Run.TryWait()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::unique_ptr<TConnection> C;
  std::unique_ptr<TConnection> Locker;
  std::string Prefix;
  TestSupport::TTempDir Dir;
};

TEST_P(ReplaceStopTest, AStopBeforeTheEmptyingLeavesEveryTableAsItWas) {
  CreateTables();
  const TRows Before = Held();
  ASSERT_FALSE(Before.empty());
  WriteData();
  const std::string SessionFile = Session();
  if (Case().Moment == TMoment::EmptyLock) HoldLock("exclusive");
  if (Case().Moment == TMoment::CheckLock) HoldLock("access exclusive");

  TProcessOptions Options;
  Options.Env = {"XDG_DATA_HOME=" + Dir.File("xdg-data"), "XDG_CONFIG_HOME=" + Dir.File("xdg-config"),
                 "TAVROLIN_ORACLE_PASSWORD=" + Standin::Env("STANDIN_PASSWORD")};
  if (Oci()) {
    Options.Env.push_back("TAVROLIN_ORACLE_TRANSPORT=");  // the default: the client library
    Options.Env.push_back(std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR);
  }
  Options.WorkDir = Dir.Path().string();
  Options.OutFile = Dir.File("out.txt");
  Options.ErrToOut = true;
  const std::string LogFile = Dir.File("run.log");
  TChildProcess Run(TestSupport::BinaryPath(),
                    {"session=" + SessionFile, "logfile=" + LogFile,
                     "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                     "oracle_database=" + Standin::Env("STANDIN_DATABASE")},
                    Options);
  const auto Log = [&] { return (fs::exists(LogFile) ? ReadFile(LogFile) : "") + ReadFile(Dir.File("out.txt")); };
  switch (Case().Moment) {
    // A fixed delay would land after the emptying on a quiet machine, where the survey of even the
    // large file takes less than 0.1 s.
    case TMoment::Early: ASSERT_TRUE(WaitForLogLine(Run, LogFile)) << "the run wrote no log\n" << Log(); break;
    case TMoment::EmptyLock:
    case TMoment::CheckLock: ASSERT_TRUE(WaitForLockWait(Run)) << "no statement of the run waited\n" << Log(); break;
    case TMoment::Survey: ASSERT_TRUE(WaitForSurvey(Run)) << "the run never read its file\n" << Log(); break;
  }
  ASSERT_FALSE(Run.TryWait()) << "the run ended before it could be stopped\n" << Log();
  Run.Kill(SIGTERM);
  // The lock is still held: a stop that waits for it does not end here.
  const TProcessStatus Status = Run.Wait(30 * 1000);
  if (Locker) Standin::TryExec(*Locker, "rollback");
  Locker.reset();
  if (Status.TimedOut) Run.Wait(120 * 1000);
  ASSERT_FALSE(Status.TimedOut) << "the stop was not honoured while the run waited\n" << Log();
  ASSERT_TRUE(Status.Exited) << "ended by signal " << Status.Signal << "\n" << Log();
  EXPECT_EQ(Status.ExitCode, 2) << Log();
  // Stopped at once, the run may end before its session is loaded (while it logs on): then it says
  // only that it was stopped.
  // A stop during the survey of the session's file ends the survey itself, while the session is
  // loaded: the run then says the check was stopped, before any item started.
  const bool SurveyStopped = Case().Moment == TMoment::Survey &&
                             Log().find("Start Convert") == std::string::npos &&
                             Log().find("The check of \"") != std::string::npos;
  const bool Started =
      (Log().find("Start Convert") != std::string::npos || Case().Moment != TMoment::Early) && !SurveyStopped;
  if (Started) {
    EXPECT_NE(Log().find("nothing was changed"), std::string::npos) << Log();
  }
  if (Started && Case().Moment != TMoment::CheckLock) {
    EXPECT_NE(Log().find("Stopped before the table was emptied: nothing was changed"), std::string::npos) << Log();
  }
  EXPECT_NE(Log().find("Run stopped by SIGTERM"), std::string::npos) << Log();
  EXPECT_EQ(Held(), Before) << Log();
}

const TStopCase STOP_CASES[] = {
    {"TableAtOnce", TShape::Table, TMoment::Early},
    {"TableEmptyLock", TShape::Table, TMoment::EmptyLock},
    {"TableCheckLock", TShape::Table, TMoment::CheckLock},
    {"TableSurvey", TShape::Table, TMoment::Survey},
    {"TableParallelAtOnce", TShape::TableParallel, TMoment::Early},
    {"TableParallelEmptyLock", TShape::TableParallel, TMoment::EmptyLock},
    {"TableParallelCheckLock", TShape::TableParallel, TMoment::CheckLock},
    {"TableParallelSurvey", TShape::TableParallel, TMoment::Survey},
    {"RelatedAtOnce", TShape::Related, TMoment::Early},
    {"RelatedEmptyLock", TShape::Related, TMoment::EmptyLock},
    {"RelatedCheckLock", TShape::Related, TMoment::CheckLock},
    {"RelatedSurvey", TShape::Related, TMoment::Survey},
    {"RelatedParallelAtOnce", TShape::RelatedParallel, TMoment::Early},
    {"RelatedParallelEmptyLock", TShape::RelatedParallel, TMoment::EmptyLock},
    {"RelatedParallelCheckLock", TShape::RelatedParallel, TMoment::CheckLock},
    {"RelatedParallelSurvey", TShape::RelatedParallel, TMoment::Survey},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceStopTest, testing::Combine(testing::ValuesIn(STOP_CASES), testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) ? "_OciStandin" : "_Standin");
                         });

}  // namespace
