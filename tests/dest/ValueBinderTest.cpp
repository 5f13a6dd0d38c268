// The one value → parameter mapping, seen from outside: every path that writes rows (one table as
// arrays and one row at a time, related tables as arrays and record by record by their key) binds a
// column of each kind as that kind wants, on both transports. Runs the built program; on the client
// library (the tests' one on the stand-in, playing a Windows-1252 database) the journal shows how
// each value was bound, and the table shows what a wrong bind would lose: a CHAR key that finds no
// row, national characters turned into '¿', a long text cut or refused. The "Oracle" cases (label
// "oracle", only when TAVROLIN_TEST_ORACLE is set) run the same against an Oracle database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "support/OracleTarget.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

using Rows = std::vector<std::vector<std::string>>;

enum class TTransport { Standin, OciStandin, Oracle };
//! Which writer path the run takes.
enum class TPath { TableAppend, TableUpdate, TableUpsert, RelatedAppend, RelatedUpdate, RelatedUpsert };

struct TKindCase {
  TTransport Transport;
  TPath Path;
  bool UseUnicode;
};

std::string Name(const TKindCase& C) {
  static const char* const PATHS[] = {"TableAppend",   "TableUpdate",   "TableUpsert",
                                      "RelatedAppend", "RelatedUpdate", "RelatedUpsert"};
  static const char* const TRANSPORTS[] = {"Standin_", "OciStandin_", "Oracle_"};
  return std::string(TRANSPORTS[static_cast<int>(C.Transport)]) + PATHS[static_cast<int>(C.Path)] +
         (C.UseUnicode ? "_Unicode" : "");
}
std::string CaseName(const testing::TestParamInfo<TKindCase>& Info) { return Name(Info.param); }
void PrintTo(const TKindCase& C, std::ostream* Os) { *Os << Name(C); }

//! One column of each kind, with how the client library must bind it: the external type (dty) and,
//! where the stand-in can tell it, the national form. A large object's long value goes in a
//! temporary LOB (dty 112); a short one of a row bound alone may go as text (dty 1).
struct TColumnKind {
  const char* Column;
  const char* Ddl;
  int Dty;
  int Form;  // 2 national, 1 the database's, 0 not checked
  bool Lob;
};
const TColumnKind KINDS[] = {
    {"K", "CHAR(6)", 96, 1, false},   // the key: fixed text, or no CHAR row is found
    {"NC", "NCHAR(6)", 96, 0, false}, // the stand-in has no national CHAR: its form is not checked
    {"NV", "NVARCHAR2(20)", 1, 2, false},
    {"C", "CLOB", 112, 1, true},
    {"NCL", "NCLOB", 112, 2, true},
};

//! Per bind name (upper case, without the colon and the "_0" of the statement), the "dty=N form=F"
//! of every bind the journal shows.
std::map<std::string, std::set<std::string>> BindsOf(const std::string& Journal) {
  std::map<std::string, std::set<std::string>> Out;
  std::istringstream In(Journal);
  std::string Line, Name, Dty;
  auto Flush = [&](const std::string& Form) {
    if (!Name.empty()) Out[Name].insert("dty=" + Dty + " form=" + Form);
    Name.clear();
  };
  while (std::getline(In, Line)) {
    if (Line.starts_with("OCIBindByName2 name=")) {
      Flush("1");
      const size_t At = Line.find(' ', 20);
      Name = TextUtil::UpperCase(Line.substr(20, At - 20));
      if (Name.starts_with(":")) Name.erase(0, 1);
      if (Name.starts_with("P_")) Name.erase(0, 2);
      if (Name.ends_with("_0")) Name.resize(Name.size() - 2);
      const size_t D = Line.find(" dty=");
      Dty = Line.substr(D + 5, Line.find(' ', D + 5) - D - 5);
    } else if (!Name.empty() && Line.find(" attr=32 value=2") != std::string::npos) {
      Flush("2");
    } else if (!Name.empty() && !Line.starts_with("OCIAttrSet")) {
      Flush("1");
    }
  }
  Flush("1");
  return Out;
}

class ValueBinderTest : public testing::TestWithParam<TKindCase> {
protected:
  void SetUp() override {
    if (GetParam().Transport == TTransport::Oracle) {
      if (!OracleTarget::OracleLogon(Logon))
        GTEST_SKIP() << OracleTarget::NOT_SET << " to run the binds against an Oracle database";
    } else {
      STANDIN_REQUIRED();
      Logon = OracleTarget::StandinLogon();
    }
    Connection = OracleTarget::Open(Logon);
    Prefix = "VB" + std::to_string(::getpid()) + "_";
    DropAll();
  }
  void TearDown() override {
    if (Connection) DropAll();
  }
  void DropAll() {
    for (const char* T : {"LINE", "REC"}) Standin::TryExec(*Connection, "drop table \"" + Prefix + T + "\"");
  }
  std::string T(const std::string& Name) const { return Prefix + Name; }

  bool Related() const { return GetParam().Path >= TPath::RelatedAppend; }
  int LoadType() const {
    switch (GetParam().Path) {
      case TPath::TableAppend:
      case TPath::RelatedAppend: return 0;
      case TPath::TableUpdate:
      case TPath::RelatedUpdate: return 2;
      default: return 3;
    }
  }

  std::string Session(const std::string& Data) {
    std::string S = "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + Data +
                    "\r\nDataItem=<recs>|<rec>\r\nDestTable=" + T("REC") + "\r\nLoadType=" + std::to_string(LoadType()) +
                    "\r\nDestFields=K***|NC***|NV***|C***|NCL***\r\n";
    if (!Related()) return S + "UpdateKey=K\r\n";
    S += "\r\n[RelatedTables]\r\nTables=1\r\nKeyColumns=K\r\n\r\n";
    S += "[RelatedTable1]\r\nElement=line\r\nParent=0\r\nDestTable=" + T("LINE") +
         "\r\nFields=sku*SKU\r\nParentKeyColumns=K\r\nPositionColumn=POS\r\nKeyColumns=K|POS\r\n";
    return S;
  }

  //! Runs the session; Journal receives the client library's journal on that transport.
  TestSupport::TRunResult Run(const std::string& SessionFile) {
    const std::string LogFile = Dir.File("run.log"), Report = Dir.File("client.txt");
    fs::remove(LogFile);
    fs::remove(Report);
    std::vector<std::string> Env;
    if (GetParam().Transport == TTransport::OciStandin)
      Env = {"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR, "OCISTUB_REPORT=" + Report,
             "OCISTUB_DB_CHARSET=WE8MSWIN1252"};
    else if (GetParam().Transport == TTransport::Oracle)
      Env = {"TAVROLIN_ORACLE_TRANSPORT=oci"};
    auto R = TestSupport::RunProgram(TestSupport::BinaryPath(),
                                     {"session=" + SessionFile, "logfile=" + LogFile, "oracle_username=" + Logon.Username,
                                      "oracle_password=" + Logon.Password, "oracle_database=" + Logon.Database,
                                      std::string("oracle_unicode=") + (GetParam().UseUnicode ? "True" : "False")},
                                     Env);
    Log = fs::exists(LogFile) ? ReadFile(LogFile) : "";
    Journal = fs::exists(Report) ? ReadFile(Report) : "";
    return R;
  }

  Rows Select(const std::string& Sql) { return Standin::Rows(*Connection, TextUtil::ReplaceAll(Sql, "$", Prefix)); }

  TestSupport::TTempDir Dir;
  std::unique_ptr<TConnection> Connection;
  OracleTarget::TLogon Logon;
  std::string Prefix, Log, Journal;
};

// A record "A1" is in the tables; the file re-sends it (every kind of column changed, one line) and
// adds "B2". Each path leaves what its load type means in every column, and on the client library
// binds each kind as its column wants.
TEST_P(ValueBinderTest, EveryPathBindsEveryColumnKindAsItsColumnWants) {
  std::string Columns;
  for (const TColumnKind& K : KINDS) Columns += std::string(Columns.empty() ? "" : ", ") + "\"" + K.Column + "\" " + K.Ddl;
  Connection->ExecSQL("create table \"" + T("REC") + "\" (" + Columns + ", primary key (\"K\"))");
  Connection->ExecSQL("create table \"" + T("LINE") + "\" (\"K\" CHAR(6) not null references \"" + T("REC") +
                      "\"(\"K\"), \"POS\" number(4), \"SKU\" NVARCHAR2(20), primary key (\"K\", \"POS\"))");
  const bool Append = LoadType() == 0;
  if (!Append) {
    Connection->ExecSQL("insert into \"" + T("REC") + "\" values ('A1', 'old', 'old', 'old', 'old')");
    Connection->ExecSQL("insert into \"" + T("LINE") + "\" values ('A1', 1, 'old 1')");
    Connection->ExecSQL("insert into \"" + T("LINE") + "\" values ('A1', 2, 'old 2')");
  }
  // Characters outside Windows-1252 in the national columns; the national CHAR keeps to it (the
  // stand-in's NCHAR is a CHAR).
  const std::string Clob = std::string(4500, 'c') + "é";
  const std::string Nclob = std::string(4500, 'n') + "Ω✓";
  const std::vector<std::vector<std::string>> Sent = {{"A1", "Zé1", "Zoë Ω ✓ 漢字", Clob, Nclob, "Ω-1"},
                                                      {"B2", "é2", "Łódź", "short", "€ ž ✓", "✓-2"}};
  std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<recs>\n";
  for (const auto& R : Sent)
    Xml += "<rec><k>" + R[0] + "</k><nc>" + R[1] + "</nc><nv>" + R[2] + "</nv><c>" + R[3] + "</c><ncl>" + R[4] +
           "</ncl><line><sku>" + R[5] + "</sku></line></rec>\n";
  const std::string Data = Dir.File("recs.xml");
  WriteFile(Data, Xml + "</recs>\n");
  const std::string SessionFile = Dir.File("recs.xif");
  WriteFile(SessionFile, Session(Data));

  const auto R = Run(SessionFile);
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;

  // Update changes A1 and finds no B2; Upsert and Append hold both as sent.
  Rows Records, Lines;
  for (const auto& S : Sent) {
    if (LoadType() == 2 && S[0] == "B2") continue;
    Records.push_back({S[0], S[1], S[2], S[3], S[4]});
    if (Related()) Lines.push_back({S[0], "1", S[5]});
  }
  if (!Related() && !Append) Lines = {{"A1", "1", "old 1"}, {"A1", "2", "old 2"}};
  EXPECT_EQ(Select("select rtrim(\"K\"), rtrim(\"NC\"), \"NV\", \"C\", \"NCL\" from \"$REC\" order by 1"), Records) << Log;
  EXPECT_EQ(Select("select rtrim(\"K\"), \"POS\", \"SKU\" from \"$LINE\" order by 1, 2"), Lines) << Log;
  if (Related()) {
    EXPECT_NE(Log.find(LoadType() == 2 ? "1 records loaded into 2 tables, 0 rejected, 1 matched no row"
                                       : "2 records loaded into 2 tables, 0 rejected"),
              std::string::npos)
        << Log;
  }

  if (GetParam().Transport != TTransport::OciStandin) return;
  ASSERT_NE(Journal.find("OCIServerAttach"), std::string::npos) << "the run did not go through the client library";
  EXPECT_TRUE(Journal.substr(0, Journal.find('\n')).ends_with(" live=0 misuse=0")) << Journal.substr(0, 4000);
  const auto Binds = BindsOf(Journal);
  for (const TColumnKind& K : KINDS) {
    SCOPED_TRACE(K.Column);
    const auto It = Binds.find(K.Column);
    ASSERT_NE(It, Binds.end()) << "no bind of the column";
    const std::string Dty = "dty=" + std::to_string(K.Dty) + " ";
    if (K.Lob) {
      EXPECT_TRUE(std::any_of(It->second.begin(), It->second.end(), [&](const std::string& B) { return B.starts_with(Dty); }))
          << "the long value did not go as a LOB";
    }
    for (const std::string& Bind : It->second) {
      EXPECT_TRUE(Bind.starts_with(Dty) || (K.Lob && Bind.starts_with("dty=1 "))) << Bind;
      if (K.Form) {
        EXPECT_TRUE(Bind.ends_with(" form=" + std::to_string(K.Form))) << Bind;
      }
    }
  }
  // The child's national column and its CHAR parent key, where the lines are written.
  if (Related()) {
    ASSERT_TRUE(Binds.contains("SKU"));
    for (const std::string& Bind : Binds.at("SKU")) EXPECT_EQ(Bind, "dty=1 form=2");
  }
}

INSTANTIATE_TEST_SUITE_P(, ValueBinderTest,
                         testing::ValuesIn([] {
                           std::vector<TKindCase> Cases;
                           for (const TTransport Transport : {TTransport::Standin, TTransport::OciStandin, TTransport::Oracle})
                             for (const TPath Path : {TPath::TableAppend, TPath::TableUpdate, TPath::TableUpsert,
                                                      TPath::RelatedAppend, TPath::RelatedUpdate, TPath::RelatedUpsert})
                               for (const bool Unicode : {false, true})
                                 // The stand-in transport binds no differently with UseUnicode.
                                 if (!Unicode || Transport != TTransport::Standin) Cases.push_back({Transport, Path, Unicode});
                           return Cases;
                         }()),
                         CaseName);

}  // namespace
