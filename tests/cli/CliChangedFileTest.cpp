// A file changed in a well-formed way while the program loads it (a record appended before the
// closing tag, its tail rewritten in place at the same size) is noticed: the item fails with exit
// code 1, saying the file changed while it was read and naming the last row loaded, and the table
// holds exactly the rows the log reports. A file of a folder that changes after its load, before it
// is moved away, is not moved. The load is held on the server (a trigger waits for a lock the test
// holds) while the file changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/Process.h"
#include "support/Standin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

enum class TChange { AppendRecord, RewriteTail };

struct TChangeCase {
  const char* Name;
  int Records;       // of the file that changes
  TChange Change;
  bool Folder;       // the file is the first of a folder moved away after the run; the second holds
};

void PrintTo(const TChangeCase& C, std::ostream* Os) { *Os << C.Name; }

std::string ItemsXml(int Count, int First) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
  for (int I = First; I < First + Count; ++I)
    X += "<item><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + "</NAME></item>\n";
  return X + "</items>\n";
}

//! Changes File in place, well-formed either way.
void ChangeFile(const std::string& File, TChange Change) {
  const std::string Text = ReadFile(File);
  std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(F.is_open());
  const std::string Close = "</items>\n";
  if (Change == TChange::AppendRecord) {
    F.seekp(static_cast<std::streamoff>(Text.size() - Close.size()));
    F << "<item><ID>99999999</ID><NAME>appended</NAME></item>\n" << Close;
  } else {
    // The names of the last ten records, same length.
    size_t At = Text.size();
    for (int N = 0; N < 10; ++N) At = Text.rfind("<NAME>name ", At - 1);
    std::string Tail = Text.substr(At);
    for (size_t P = Tail.find("<NAME>name "); P != std::string::npos; P = Tail.find("<NAME>name ", P + 1))
      Tail.replace(P, 11, "<NAME>NEWV ");
    F.seekp(static_cast<std::streamoff>(At));
    F << Tail;
  }
  F.close();
  ASSERT_FALSE(F.fail());
}

class ChangedFileTest : public testing::TestWithParam<TChangeCase> {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    C = Standin::Connect();
    Table = "TAV_CHANGED_" + std::to_string(::getpid());
    Key = std::to_string(800000 + ::getpid() % 100000);
    Drop();
  }
  void TearDown() override {
    if (!C) return;
    if (Locked) Standin::TryExec(*C, "select pg_advisory_unlock(" + Key + ") from dual");
    Drop();
  }
  void Drop() {
    Standin::TryExec(*C, "drop table \"" + Table + "\"");
    Standin::TryExec(*C, "drop function \"" + Table + "_WAIT\"() cascade");
  }
  //! The table; a row of id HoldId waits, on insert, for the lock the test holds.
  void CreateTable(int HoldId) {
    C->ExecSQL("create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20))");
    const std::string Fn = "\"" + Table + "_WAIT\"";
    C->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin if new.\"ID\" = " +
               std::to_string(HoldId) + " then perform pg_advisory_lock_shared(" + Key +
               "); perform pg_advisory_unlock_shared(" + Key + "); end if; return new; end $$");
    C->ExecSQL("create trigger \"" + Table + "_WAIT\" before insert on \"" + Table +
               "\" for each row execute function " + Fn + "()");
    Standin::Rows(*C, "select pg_advisory_lock(" + Key + ") from dual");
    Locked = true;
  }
  bool WaitForHeldInsert(TChildProcess& Run) {
    const std::string Waiting = "select count(*) from pg_locks where locktype = 'advisory' and not granted and "
                                "classid = 0 and objid = " + Key;
    for (int Poll = 0; Poll < 60 * 50; ++Poll) {
      if (Standin::Rows(*C, Waiting).at(0).at(0) != "0") return true;
      if (Run.TryWait()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<TConnection> C;
  std::string Table;
  std::string Key;
  bool Locked = false;
  TestSupport::TTempDir Dir;
};

TEST_P(ChangedFileTest, AChangeWhileTheFileIsReadIsNoticed) {
  const TChangeCase& Case = GetParam();
  // One file: held within its rows. A folder: held in the second file, after the first is loaded.
  const int HoldId = Case.Folder ? 1000000 + 50 : Case.Records / 2;
  CreateTable(HoldId);
  std::string Session = "[Load]\nDataItem=<items>|<item>\nDestTable=" + Table +
                        "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n";
  std::string Changing;
  if (Case.Folder) {
    fs::create_directories(Dir.File("in"));
    fs::create_directories(Dir.File("done"));
    Changing = Dir.File("in/f0.xml");
    WriteFile(Changing, ItemsXml(Case.Records, 1));
    WriteFile(Dir.File("in/f1.xml"), ItemsXml(3000, 1000000));
    Session += "ConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=" + Dir.File("in") +
               "/\nFilter=*.xml\nRecursive=0\nMoveFiles=1\nMoveToFolder=" + Dir.File("done") + "\n";
    WriteFile(Dir.File("load.xin"), Session);
  } else {
    Changing = Dir.File("data.xml");
    WriteFile(Changing, ItemsXml(Case.Records, 1));
    Session += "ConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + Changing + "\n";
    WriteFile(Dir.File("load.xif"), Session);
  }
  TProcessOptions Options;
  Options.Env = {"XDG_DATA_HOME=" + Dir.File("xdg-data"), "XDG_CONFIG_HOME=" + Dir.File("xdg-config"),
                 "TAVROLIN_ORACLE_PASSWORD=" + Standin::Env("STANDIN_PASSWORD")};
  Options.WorkDir = Dir.Path().string();
  Options.OutFile = Dir.File("out.txt");
  Options.ErrToOut = true;
  const std::string LogFile = Dir.File("run.log");
  TChildProcess Run(TestSupport::BinaryPath(),
                    {"session=" + Dir.File(Case.Folder ? "load.xin" : "load.xif"), "logfile=" + LogFile,
                     "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                     "oracle_database=" + Standin::Env("STANDIN_DATABASE")},
                    Options);
  const auto Log = [&] { return (fs::exists(LogFile) ? ReadFile(LogFile) : "") + ReadFile(Dir.File("out.txt")); };
  ASSERT_TRUE(WaitForHeldInsert(Run)) << Log();
  // A new stamp even on a file system that counts time coarsely.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NO_FATAL_FAILURE(ChangeFile(Changing, Case.Change));
  Standin::Rows(*C, "select pg_advisory_unlock(" + Key + ") from dual");
  Locked = false;
  const TProcessStatus Status = Run.Wait(120 * 1000);
  const std::string Text = Log();
  ASSERT_TRUE(Status.Exited) << Text;
  EXPECT_EQ(Status.ExitCode, 1) << Text;
  EXPECT_NE(Text.find(fs::path(Changing).filename().string() + "\" changed while it was read"), std::string::npos) << Text;
  // The log's count is what the table holds.
  std::smatch M;
  ASSERT_TRUE(std::regex_search(Text, M, std::regex("Total Convert Records: ([0-9]+)"))) << Text;
  EXPECT_EQ(std::to_string(Standin::Count(*C, Table)), M[1].str()) << Text;
  if (Case.Folder) {
    // Both files were loaded whole; the changed one stays where it is, the other is moved.
    EXPECT_EQ(M[1].str(), std::to_string(Case.Records + 3000)) << Text;
    EXPECT_TRUE(fs::exists(Changing)) << Text;
    EXPECT_TRUE(fs::exists(Dir.File("done/f1.xml"))) << Text;
  } else {
    EXPECT_NE(Text.find("the rows after row " + M[1].str() + " were not loaded"), std::string::npos) << Text;
  }
}

const TChangeCase CHANGE_CASES[] = {
    {"LargeFileRecordAppended", 30000, TChange::AppendRecord, false},
    {"LargeFileTailRewritten", 30000, TChange::RewriteTail, false},
    {"SmallFileTailRewritten", 5000, TChange::RewriteTail, false},
    {"FolderFileChangedBeforeItsMove", 5000, TChange::AppendRecord, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChangedFileTest, testing::ValuesIn(CHANGE_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
