// The client-library transport, loaded through the real dlopen path from the tests' libclntsh.so
// (ctest puts its folder on LD_LIBRARY_PATH). Scripted cases check what the transport asks of the
// client (connect strings, modes, the batch-error protocol, fetch edge cases, a lost session);
// stand-in cases run statements for real, with the client's transaction rules on top. After every
// case each handle and descriptor the transport allocated has been freed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Params.h"
#include "db/Query.h"
#include "support/Standin.h"
#include "db/ocistub/OciStubControl.h"
#include "db/oracle/OciConnection.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Select(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  Rows Out;
  for (; !Q.Eof(); Q.Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < Q.FieldCount(); ++I) Row.push_back(Q.Fields(I).IsNull() ? "<null>" : Q.Fields(I).AsString());
    Out.push_back(std::move(Row));
  }
  return Out;
}

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class OciTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
    Stub = TOciStubControl::Load();
    Stub.Reset(1);
  }
  void TearDown() override {
    Connections.clear();
    EXPECT_EQ(0, Stub.LiveHandles()) << "handles or descriptors not freed\n" << Stub.Journal();
    EXPECT_STREQ("", Stub.Misuse());
  }

  //! A connection through the client library in scripted mode (no server behind it).
  TConnection& Scripted(const std::string& Server, int Port = 0, const std::string& Database = "",
                        const std::string& Mode = "") {
    auto C = std::make_unique<TConnection>();
    C->SetProviderName("Oracle");
    C->SetServer(Server);
    C->SetPort(Port);
    C->SetDatabase(Database);
    C->SetUsername("scott");
    C->SetPassword("tiger");
    if (!Mode.empty()) C->SpecificOptions().SetValue("ConnectMode", Mode);
    C->Open();
    Connections.push_back(std::move(C));
    return *Connections.back();
  }

  //! A connection through the client library to the stand-in server.
  TConnection& Standin() {
    Stub.Reset(0);
    if (::Standin::Env("STANDIN_DATABASE").empty()) {
      ADD_FAILURE() << "The Oracle stand-in is not configured: run the tests through scripts/test";
      throw std::runtime_error("no stand-in");
    }
    auto C = std::make_unique<TConnection>();
    C->SetProviderName("Oracle");
    C->SetServer(::Standin::Env("STANDIN_DATABASE"));
    C->SetUsername(::Standin::Env("STANDIN_USERNAME"));
    C->SetPassword(::Standin::Env("STANDIN_PASSWORD"));
    C->Open();
    Connections.push_back(std::move(C));
    return *Connections.back();
  }

  TOciStubControl Stub;
  std::vector<std::unique_ptr<TConnection>> Connections;
};

// ---------------------------------------------------------------------------------------------
// Connecting

struct TConnectCase {
  const char* Name;
  const char* Server;
  int Port;
  const char* Database;
  const char* Expected;
};

void PrintTo(const TConnectCase& C, std::ostream* Os) { *Os << C.Name; }

class OciConnectStringTest : public OciTest, public ::testing::WithParamInterface<TConnectCase> {};

TEST_P(OciConnectStringTest, TheClientIsGivenTheAddressInItsOwnForm) {
  const TConnectCase& T = GetParam();
  Scripted(T.Server, T.Port, T.Database);
  EXPECT_TRUE(Contains(Stub.Journal(), std::string("OCIServerAttach dblink=") + T.Expected + " mode=0x0\n"))
      << Stub.Journal();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OciConnectStringTest,
    ::testing::Values(
        TConnectCase{"Alias", "SALES_PROD", 0, "", "SALES_PROD"},
        TConnectCase{"Sid", "db1.example:1521:ORCL", 0, "",
                     "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1.example)(PORT=1521))(CONNECT_DATA=(SID=ORCL)))"},
        TConnectCase{"Service", "db1.example:1522/sales.example", 0, "", "db1.example:1522/sales.example"},
        TConnectCase{"SidWithoutPort", "db1.example:ORCL", 0, "",
                     "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1.example)(PORT=1521))(CONNECT_DATA=(SID=ORCL)))"},
        TConnectCase{"TunnelHostPortAndSidApart", "127.0.0.1", 40001, "ORCL",
                     "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=40001))(CONNECT_DATA=(SID=ORCL)))"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TModeCase {
  const char* Name;
  const char* ConnectMode;
  const char* SessionMode;
};

void PrintTo(const TModeCase& C, std::ostream* Os) { *Os << C.Name; }

class OciSessionModeTest : public OciTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(OciSessionModeTest, ModeBitsAndCharacterSets) {
  Scripted("ORCL", 0, "", GetParam().ConnectMode);
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, std::string("OCISessionBegin credt=1 mode=") + GetParam().SessionMode + "\n")) << J;
  EXPECT_TRUE(Contains(J, "OCIEnvNlsCreate mode=0x3 charset=873 ncharset=873\n")) << J;
  EXPECT_TRUE(Contains(J, "attr=22 value=scott\n")) << J;
  // The session's own formats and date language, whatever the client's locale says.
  EXPECT_TRUE(Contains(J, "NLS_NUMERIC_CHARACTERS = '.,'")) << J;
  EXPECT_TRUE(Contains(J, "NLS_DATE_LANGUAGE = 'AMERICAN'\n")) << J;
  EXPECT_FALSE(Contains(J, "tiger")) << "the password reached the journal";
}

INSTANTIATE_TEST_SUITE_P(Modes, OciSessionModeTest,
                         ::testing::Values(TModeCase{"Normal", "cmNormal", "0x40"},
                                           TModeCase{"SysDba", "cmSysDBA", "0x42"},
                                           TModeCase{"SysOper", "cmSysOper", "0x44"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A service name typed where the SID goes ("host:port:ORCLPDB1"): the listener refuses the SID
// (ORA-12505), and the name is tried once more as a service name, which the connection notes for
// the log. Any other refusal is not retried; a service name refused as well says how to write one.
struct TSidRetryCase {
  const char* Name;
  int FirstCode;         // the first attach's error
  bool SecondSucceeds;   // the retry, when there is one
  const char* Server;
  int Attaches;          // attach calls expected
};

void PrintTo(const TSidRetryCase& C, std::ostream* Os) { *Os << C.Name; }

class OciSidRetryTest : public OciTest, public ::testing::WithParamInterface<TSidRetryCase> {};

TEST_P(OciSidRetryTest, AnUnknownSidIsTriedOnceAsAServiceName) {
  const TSidRetryCase& T = GetParam();
  Stub.Queue("OCIServerAttach", -1, T.FirstCode,
             T.FirstCode == 12505 ? "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor"
                                  : "ORA-12541: TNS:no listener",
             "", -1);
  if (!T.SecondSucceeds)
    Stub.Queue("OCIServerAttach", -1, 12514,
               "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor", "", -1);
  const std::string Sid = "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1.example)(PORT=1521))(CONNECT_DATA=(SID=ORCLPDB1)))";
  const std::string Service =
      "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1.example)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCLPDB1)))";
  try {
    TConnection& C = Scripted(T.Server);
    ASSERT_TRUE(T.FirstCode == 12505 && T.SecondSucceeds) << "connected after a refusal that is not retried";
    EXPECT_TRUE(C.Connected());
    EXPECT_TRUE(Contains(C.OpenNote(), "db1.example:1521/ORCLPDB1")) << C.OpenNote();
    EXPECT_TRUE(Contains(C.OpenNote(), "as the service name")) << C.OpenNote();
  } catch (const EDatabaseError& E) {
    EXPECT_FALSE(T.FirstCode == 12505 && T.SecondSucceeds) << E.Message();
    EXPECT_EQ(T.FirstCode, E.ErrorCode()) << E.Message();
    if (T.FirstCode == 12505) {
      EXPECT_TRUE(Contains(E.Message(), "ORA-12514")) << E.Message();
      EXPECT_TRUE(Contains(E.Message(), "write a service name as host:port/service, e.g. db1.example:1521/ORCLPDB1"))
          << E.Message();
    }
  }
  const std::string J = Stub.Journal();
  int Attaches = 0;
  for (size_t P = J.find("OCIServerAttach "); P != std::string::npos; P = J.find("OCIServerAttach ", P + 1)) ++Attaches;
  EXPECT_EQ(T.Attaches, Attaches) << J;
  EXPECT_TRUE(Contains(J, "OCIServerAttach dblink=" + Sid + " mode=0x0\n")) << J;
  EXPECT_EQ(T.Attaches == 2, Contains(J, "OCIServerAttach dblink=" + Service + " mode=0x0\n")) << J;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OciSidRetryTest,
    ::testing::Values(TSidRetryCase{"UnknownSidIsAService", 12505, true, "db1.example:1521:ORCLPDB1", 2},
                      TSidRetryCase{"UnknownAsBoth", 12505, false, "db1.example:1521:ORCLPDB1", 2},
                      TSidRetryCase{"NoListenerIsNotRetried", 12541, true, "db1.example:1521:ORCLPDB1", 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(OciTest, ALogonErrorIsTheServersAndLeavesNothingAllocated) {
  Stub.Queue("OCISessionBegin", -1, 1017, "ORA-01017: invalid username/password; logon denied", "", -1);
  try {
    Scripted("ORCL");
    FAIL() << "the logon succeeded";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(1017, E.ErrorCode());
    EXPECT_EQ("ORA-01017: invalid username/password; logon denied", E.Message());
  }
}

TEST_F(OciTest, ALogonWithAWarningSucceeds) {
  Stub.Queue("OCISessionBegin", 1, 28002, "ORA-28002: the password will expire within 7 days", "", -1);
  TConnection& C = Scripted("ORCL");
  EXPECT_TRUE(C.Connected());
  EXPECT_EQ("Oracle Database (test client library)", C.ServerVersion());
}

TEST_F(OciTest, ClosingRollsBackBeforeEndingTheSession) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_CLOSE", "\"ID\" number(10)");
  C.ExecSQL("insert into " + T.Quoted() + " values (1)");  // outside a transaction: committed
  C.StartTransaction();
  C.ExecSQL("insert into " + T.Quoted() + " values (2)");
  Stub.Reset(0);
  C.Close();
  const std::string J = Stub.Journal();
  const size_t Rollback = J.find("OCITransRollback"), End = J.find("OCISessionEnd");
  ASSERT_NE(std::string::npos, End) << J;
  EXPECT_LT(Rollback, End) << J;
  C.Open();
  EXPECT_EQ((Rows{{"1"}}), Select(C, "select \"ID\" from " + T.Quoted()));
}

// A text longer than 4000 bytes for a column after a CLOB (or LONG) would be bound as a LONG after
// the LOB, which the server refuses for the whole execution (ORA-24816). It travels in a temporary
// LOB like the CLOB's value, in an array and row by row, and every row loads.
TEST_F(OciTest, ATextOver4000BytesAfterALobBindTravelsAsALob) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_LONGAFTERLOB",
                      "\"ID\" number(10), \"DOC\" clob, \"NAME\" varchar2(4000 char)");
  const std::string Doc = std::string(5000, 'd');
  std::string Name;
  for (int I = 0; I < 2100; ++I) Name += "\xc3\xbc";  // 2100 characters, 4200 bytes
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " (\"ID\", \"DOC\", \"NAME\") values (:ID, :DOC, :NAME)");
  Q.Params().SetArraySize(2);
  for (int I = 0; I < 2; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, I + 1);
    Q.ParamByName("DOC").SetItemAsString(I, Doc);
    Q.ParamByName("NAME").SetItemAsString(I, I == 0 ? Name : "short");
  }
  Q.ParamByName("DOC").SetDataType(TFieldType::ftOraClob);
  Stub.Reset(0);
  Q.Execute(2, 0);
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:DOC dty=112 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:NAME dty=112 value_sz=8")) << J;

  TQuery One(&C);
  One.SetSQL(Q.SQL());
  One.ParamByName("ID").SetAsInteger(3);
  One.ParamByName("DOC").LoadFromString(Doc, TFieldType::ftOraClob);
  One.ParamByName("NAME").SetAsString(Name);
  One.Execute();
  EXPECT_EQ((Rows{{"1", "5000", "2100"}, {"2", "5000", "5"}, {"3", "5000", "2100"}}),
            Select(C, "select \"ID\", length(\"DOC\"), length(\"NAME\") from " + T.Quoted() + " order by 1"));
  EXPECT_EQ((Rows{{Name}}), Select(C, "select \"NAME\" from " + T.Quoted() + " where \"ID\" = 3"));
}

// The session's statement cache hands a "select *" back with the defines of its last use. After
// the table lost a column, a define for a column the query no longer has fails the fetch
// (ORA-01007); after it gained one, every column is read.
TEST_F(OciTest, ACachedSelectStarReadsTheTableAsItIsAfterDdl) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_STALE", "\"A\" number(10), \"B\" varchar2(10), \"C\" varchar2(10)");
  C.ExecSQL("insert into " + T.Quoted() + " values (1, 'b', 'c')");
  const std::string Star = "select * from " + T.Quoted();
  EXPECT_EQ((Rows{{"1", "b", "c"}}), Select(C, Star));
  C.ExecSQL("alter table " + T.Quoted() + " drop column \"B\"");
  Stub.Reset(0);
  EXPECT_EQ((Rows{{"1", "c"}}), Select(C, Star));
  EXPECT_TRUE(Contains(Stub.Journal(), "OCIStmtRelease mode=0x10\n")) << "the cached statement was reused\n"
                                                                         << Stub.Journal();
  EXPECT_EQ((Rows{{"1", "c"}}), Select(C, Star));
  C.ExecSQL("alter table " + T.Quoted() + " add \"D\" varchar2(10) default 'd'");
  EXPECT_EQ((Rows{{"1", "c", "d"}}), Select(C, Star));
}

// ---------------------------------------------------------------------------------------------
// Session settings

//! The first row's values of Sql as the client hands them over (no conversion by the layer).
std::vector<std::string> RawRow(TConnection& C, const std::string& Sql) {
  auto Result = C.Backend().CreateStatement()->Open(Sql, TParams());
  std::vector<std::string> Out;
  if (!Result->Next()) return Out;
  for (size_t I = 0; I < Result->FieldDefs().size(); ++I) Out.emplace_back(Result->Value(static_cast<int>(I)));
  return Out;
}

struct TNlsCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Environment;
};

void PrintTo(const TNlsCase& C, std::ostream* Os) { *Os << C.Name; }

class OciSessionSettingsTest : public OciTest, public ::testing::WithParamInterface<TNlsCase> {
protected:
  void TearDown() override {
    for (const auto& [Name, Value] : GetParam().Environment) unsetenv(Name);
    OciTest::TearDown();
  }
};

// Whatever the user's environment says about numbers and dates (a comma as the decimal character,
// another date format), the session reads and gives numbers with "." and dates in the layer's
// canonical form: the connection's own session settings win.
TEST_P(OciSessionSettingsTest, TheConnectionsOwnSettingsWinOverTheEnvironment) {
  for (const auto& [Name, Value] : GetParam().Environment) setenv(Name, Value, 1);
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_NLS", "\"AMOUNT\" number(12,2), \"D\" date");
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " (\"AMOUNT\", \"D\") values (:AMOUNT, :D)");
  Q.ParamByName("AMOUNT").SetAsFloat(1234.5);
  Q.ParamByName("D").SetAsString("2024-02-29 23:59:58");
  Q.Execute();
  EXPECT_EQ((std::vector<std::string>{"1234.5", "2024-02-29 23:59:58"}),
            RawRow(C, "select \"AMOUNT\", \"D\" from " + T.Quoted()));

  // The client library follows the session's settings: changed, they change what is read and written.
  C.ExecSQL("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.' NLS_DATE_FORMAT = 'DD.MM.YYYY'");
  EXPECT_EQ((std::vector<std::string>{"1234,5", "29.02.2024"}), RawRow(C, "select \"AMOUNT\", \"D\" from " + T.Quoted()));
  try {
    Q.Execute();
    FAIL() << "a number with a point was read in a session whose decimal character is a comma";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(1722, E.ErrorCode()) << E.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, OciSessionSettingsTest,
    ::testing::Values(TNlsCase{"None", {}}, TNlsCase{"GermanTerritory", {{"NLS_LANG", "GERMAN_GERMANY.AL32UTF8"}}},
                      TNlsCase{"CommaAndDayFirst",
                               {{"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"},
                                {"NLS_NUMERIC_CHARACTERS", ",."},
                                {"NLS_DATE_FORMAT", "DD/MM/RR"}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// The empty string

// Oracle's empty string is null, on both transports: as a literal, a bind or an array element it
// cannot go into a NOT NULL column (ORA-01400), and a key compared with it matches no row.
class OciEmptyStringTest : public OciTest, public ::testing::WithParamInterface<const char*> {
protected:
  TConnection& Open() {
    if (std::string(GetParam()) == "oci") return Standin();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
    Connections.push_back(::Standin::OpenConnection());
    setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
    return *Connections.back();
  }
};

TEST_P(OciEmptyStringTest, IsNullForNotNullColumnsAndKeys) {
  TConnection& C = Open();
  ::Standin::TTable T(C, "TAV_OCI_EMPTY", "\"K\" varchar2(10) not null, \"C\" char(4), \"V\" varchar2(10)");
  C.ExecSQL("insert into " + T.Quoted() + " values ('a', 'a', 'old')");
  auto ExpectNotNull = [&](const std::function<void()>& Write, const char* How) {
    try {
      Write();
      ADD_FAILURE() << How << ": the empty string went into the NOT NULL column";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(1400, E.ErrorCode()) << How << ": " << E.Message();
    }
  };
  const std::string Insert = "insert into " + T.Quoted() + " (\"K\", \"V\") values (:K, 'new')";
  ExpectNotNull([&] { C.ExecSQL("insert into " + T.Quoted() + " (\"K\", \"V\") values ('', 'new')"); }, "literal");
  ExpectNotNull(
      [&] {
        TQuery Q(&C);
        Q.SetSQL(Insert);
        Q.ParamByName("K").SetAsString("");
        Q.Execute();
      },
      "bind");
  try {
    TQuery Q(&C);
    Q.SetSQL(Insert);
    Q.Params().SetArraySize(3);
    for (int I = 0; I < 3; ++I) Q.ParamByName("K").SetItemAsString(I, I == 1 ? "" : "k" + std::to_string(I));
    Q.Execute(3, 0);
    ADD_FAILURE() << "array: the empty string went into the NOT NULL column";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(1400, E.ErrorCode()) << E.Message();
    EXPECT_EQ(1, E.FailedRow());
  }
  EXPECT_EQ(1, T.Count());

  // In a column that takes nulls the empty string is stored as null, whichever way the rows go.
  ::Standin::TTable N(C, "TAV_OCI_EMPTY_N", "\"ID\" number(10) not null, \"S\" varchar2(10), \"F\" char(3), \"A\" number(5)");
  TQuery Q(&C);
  Q.SetSQL("insert into " + N.Quoted() + " (\"ID\", \"S\", \"F\", \"A\") values (:ID, :S, :F, :A)");
  Q.Params().SetArraySize(3);
  for (int I = 0; I < 3; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, I);
    Q.ParamByName("S").SetItemAsString(I, "");
    Q.ParamByName("F").SetItemAsString(I, "");
    Q.ParamByName("A").SetItemAsString(I, "");
  }
  Q.ParamByName("F").SetDataType(TFieldType::ftFixedChar);
  Q.Execute(3, 0);
  C.ExecSQL("insert into " + N.Quoted() + " values (3, '', '', '')");
  EXPECT_EQ((Rows{{"4", "4", "4"}}),
            Select(C, "select count(*) - count(\"S\"), count(*) - count(\"F\"), count(*) - count(\"A\") from " + N.Quoted()));

  // Keys compared with the empty string, as a literal and bound (also as fixed text), find nothing.
  EXPECT_EQ(0, C.ExecSQL("update " + T.Quoted() + " set \"V\" = 'x' where \"K\" = '' or \"C\" = ''"));
  for (TFieldType Type : {TFieldType::ftString, TFieldType::ftFixedChar}) {
    TQuery U(&C);
    U.SetSQL("update " + T.Quoted() + " set \"V\" = 'x' where \"C\" = :C");
    U.ParamByName("C").SetDataType(Type);
    U.ParamByName("C").SetAsString("");
    U.Execute();
    EXPECT_EQ(0, U.RowsAffected());
  }
  EXPECT_EQ((Rows{{"0"}}), Select(C, "select count(*) from " + T.Quoted() + " where \"K\" = ''"));
  EXPECT_EQ((Rows{{"a", "old"}}), Select(C, "select \"K\", \"V\" from " + T.Quoted()));
}

INSTANTIATE_TEST_SUITE_P(Transports, OciEmptyStringTest, ::testing::Values("standin", "oci"),
                         [](const auto& Info) { return std::string(Info.param); });

// ---------------------------------------------------------------------------------------------
// Stopping a running call

// A break is sent only while a call is in flight: with none, it would reach no call (or, on a
// real server, the next one). Nothing is sent, and the next statement runs as usual.
TEST_F(OciTest, ABreakWithNoCallInFlightSendsNothing) {
  TConnection& C = Scripted("ORCL");
  Stub.Reset(1);
  EXPECT_EQ(0u, C.Break());
  EXPECT_FALSE(Contains(Stub.Journal(), "OCIBreak")) << Stub.Journal();
  Stub.Result("X:2:22:1:0", "1");
  EXPECT_EQ((Rows{{"1"}}), Select(C, "select 1 from dual"));
}

// What the client refuses is journalled as misuse (and so fails every case that checks the
// journal): OCIReset belongs to non-blocking mode (the transport's servers are blocking), also
// beside a call; OCIBreak needs a live handle. A break leaves the calls after it alone.
TEST_F(OciTest, TheTestLibraryRefusesResetsAndBreaksOfFreedHandles) {
  TConnection& C = Scripted("ORCL");
  auto& Oci = dynamic_cast<TOciConnection&>(C.Backend());
  using FnReset = int (*)(void*, void*);
  auto Reset = reinterpret_cast<FnReset>(dlsym(dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD), "OCIReset"));
  ASSERT_NE(nullptr, Reset);
  Stub.Reset(1);
  ASSERT_EQ(0, Oci.Api().Break(Oci.SvcHandle(), Oci.Err()));
  C.ExecSQL("delete from T");  // a break with no call in progress leaves the next call alone
  EXPECT_STREQ("", Stub.Misuse());
  Reset(Oci.SvcHandle(), Oci.Err());
  EXPECT_TRUE(Contains(Stub.Misuse(), "OCIReset on a server not in non-blocking mode")) << Stub.Misuse();
  Stub.Reset(1);
  const TOciApi& Api = Oci.Api();  // the loaded library's table, not the connection's
  void* Freed = Oci.SvcHandle();
  C.Close();
  Api.Break(Freed, nullptr);
  EXPECT_TRUE(Contains(Stub.Misuse(), "OCIBreak on a freed or unknown handle")) << Stub.Misuse();
  Stub.Reset(1);
}

// Runs Sql on C on a thread of its own until Watch sees it running; Stop then breaks it. Answers
// the ORA code the statement ended with.
int RunAndBreak(TConnection& C, TConnection& Watch, const std::string& Sql, const std::function<void()>& Stop) {
  int Code = 0;
  std::thread Runner([&] {
    try {
      Select(C, Sql);
    } catch (const EDatabaseError& E) {
      Code = E.ErrorCode();
    }
  });
  const bool Running = ::Standin::WaitUntilRunning(Watch, Sql.substr(7, Sql.find(" from") - 7));
  EXPECT_TRUE(Running) << "the statement did not start";
  Stop();
  Runner.join();
  return Code;
}

// A long statement stopped from another thread (as Stop does) ends at once with ORA-01013 from
// OCIBreak alone (OCIReset is misuse in blocking mode, see TearDown), and the same connection runs
// the next statement. A repeat of the break names the call it reached: once that call has ended
// cancelled, the repeat reaches no later call.
TEST_F(OciTest, ABreakStopsTheRunningStatementOnTheStandinAndItsRepeatNoLaterCall) {
  TConnection& C = Standin();
  setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
  auto Watch = ::Standin::OpenConnection();
  setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
  const auto Start = std::chrono::steady_clock::now();
  uint64_t First = 0;
  EXPECT_EQ(1013, RunAndBreak(C, *Watch, "select pg_sleep(60) from dual", [&] { First = C.Break(); }));
  EXPECT_NE(0u, First);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30)) << "the statement was not stopped";
  std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIBreak\n")) << J;
  EXPECT_FALSE(Contains(J, "OCIReset")) << J;
  EXPECT_EQ((Rows{{"1"}}), Select(C, "select 1 from dual"));

  Stub.Reset(0);
  uint64_t Repeat = 1, Second = 0;
  EXPECT_EQ(1013, RunAndBreak(C, *Watch, "select pg_sleep(61) from dual", [&] {
              Repeat = C.Break(First);  // the first call ended cancelled: not sent
              Second = C.Break();
            }));
  EXPECT_EQ(0u, Repeat);
  EXPECT_NE(First, Second);
  J = Stub.Journal();
  EXPECT_EQ(J.find("OCIBreak\n"), J.rfind("OCIBreak\n")) << "the repeat reached a later call\n" << J;
}

// ---------------------------------------------------------------------------------------------
// Array DML

struct TBatchCase {
  const char* Name;
  int Status;  // what the client returns for an execution with row errors
  bool InTransaction;
};

void PrintTo(const TBatchCase& C, std::ostream* Os) { *Os << C.Name; }

class OciBatchErrorTest : public OciTest, public ::testing::WithParamInterface<TBatchCase> {};

// The client reports failing rows in its own order; the lowest row is the one named, nothing of
// the execution stays, and the array is never committed by the execution itself.
TEST_P(OciBatchErrorTest, RowsReportedOutOfOrderNameTheLowestAndUndoTheExecution) {
  TConnection& C = Scripted("ORCL");
  if (GetParam().InTransaction) C.StartTransaction();
  TQuery Q(&C);
  Q.SetSQL("insert into T (ID, NAME) values (:ID, :NAME)");
  Q.Params().SetArraySize(5);
  for (int I = 0; I < 5; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, I + 1);
    if (I == 2)
      Q.ParamByName("NAME").SetItemNull(I);
    else
      Q.ParamByName("NAME").SetItemAsString(I, std::string(I + 1, 'n'));
  }
  Stub.Reset(1);
  Stub.Queue("OCIStmtExecute insert", GetParam().Status, 24381, "ORA-24381: error(s) in array DML",
             "4:1438:ORA-01438: value larger than specified precision allowed for this column|"
             "1:1:ORA-00001: unique constraint (SCOTT.T_PK) violated",
             3);
  try {
    Q.Execute(5, 0);
    FAIL() << "the array execution succeeded";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(1, E.FailedRow());
    EXPECT_EQ(1, E.ErrorCode());
    EXPECT_EQ("ORA-00001: unique constraint (SCOTT.T_PK) violated", E.Message());
  }
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIStmtExecute iters=5 rowoff=0 mode=0x80\n"
                          "  bind :ID ind=0,0,0,0,0 alen=8,8,8,8,8\n"
                          "  bind :NAME ind=0,0,-1,0,0 alen=1,2,0,4,5\n"))
      << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:ID dty=3 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:NAME dty=1 value_sz=5")) << J;
  EXPECT_FALSE(Contains(J, "OCITransCommit")) << J;
  if (GetParam().InTransaction) {
    EXPECT_TRUE(Contains(J, "sql=SAVEPOINT tav_array\n")) << J;
    EXPECT_TRUE(Contains(J, "sql=ROLLBACK TO SAVEPOINT tav_array\n")) << J;
    EXPECT_LT(J.find("SAVEPOINT tav_array"), J.find("OCIStmtExecute iters=5")) << J;
  } else {
    EXPECT_TRUE(Contains(J, "OCITransRollback\n")) << J;
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, OciBatchErrorTest,
                         ::testing::Values(TBatchCase{"SuccessWithInfo", 1, false}, TBatchCase{"Error", -1, false},
                                           TBatchCase{"SuccessWithInfoInTransaction", 1, true},
                                           TBatchCase{"ErrorInTransaction", -1, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(OciTest, ASuccessfulArrayOutsideATransactionIsCommittedAfterwardsNotByTheExecution) {
  TConnection& C = Scripted("ORCL");
  TQuery Q(&C);
  Q.SetSQL("update T set NAME = :NAME where ID = :ID");
  Q.Params().SetArraySize(3);
  for (int I = 0; I < 3; ++I) {
    Q.ParamByName("NAME").SetItemAsFloat(I, 0.5 + I);
    Q.ParamByName("ID").SetItemAsInteger(I, I);
  }
  Stub.Reset(1);
  Q.Execute(2, 1);
  EXPECT_EQ(2, Q.RowsAffected());
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIStmtExecute iters=2 rowoff=0 mode=0x80\n")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:NAME dty=1 value_sz=32")) << J;
  EXPECT_TRUE(Contains(J, "OCITransCommit\n")) << J;
}

// An array execution that fails as a whole (no row reported) keeps the error it failed with, even
// though later calls use the error handle again.
TEST_F(OciTest, AnArrayFailingAsAWholeKeepsItsOwnErrorAndCode) {
  TConnection& C = Scripted("ORCL");
  TQuery Q(&C);
  Q.SetSQL("insert into T (ID) values (:ID)");
  Q.Params().SetArraySize(3);
  for (int I = 0; I < 3; ++I) Q.ParamByName("ID").SetItemAsInteger(I, I);
  Stub.Queue("OCIStmtExecute insert", -1, 1653, "ORA-01653: unable to extend table SCOTT.T by 128 in tablespace USERS",
             "", 0);
  try {
    Q.Execute(3, 0);
    FAIL() << "the array execution succeeded";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(1653, E.ErrorCode());
    EXPECT_EQ("ORA-01653: unable to extend table SCOTT.T by 128 in tablespace USERS", E.Message());
    EXPECT_EQ(-1, E.FailedRow());
  }
  EXPECT_TRUE(C.Connected());
}

// Errors after which the session is gone: the connection says it is closed.
class OciLostSessionCodeTest : public OciTest, public ::testing::WithParamInterface<int> {};

TEST_P(OciLostSessionCodeTest, TheConnectionIsNoLongerConnected) {
  TConnection& C = Scripted("ORCL");
  char Text[64];
  std::snprintf(Text, sizeof Text, "ORA-%05d: the session ended", GetParam());
  Stub.Queue("OCIStmtExecute", -1, GetParam(), Text, "", -1);
  EXPECT_THROW(C.ExecSQL("delete from T"), EDatabaseError);
  EXPECT_FALSE(C.Connected());
}

INSTANTIATE_TEST_SUITE_P(Codes, OciLostSessionCodeTest,
                         ::testing::Values(22, 28, 31, 45, 378, 602, 603, 609, 1012, 1041, 1043, 1092, 3113, 3114,
                                           3135, 12152, 12537, 12570, 12571));

// An error the transport does not know as one that ends a session, on a server the client reports
// dead: the session is over all the same (the server handle's status is read after every error),
// and Close neither rolls back nor ends the transaction on it (nothing is left to roll back).
TEST_F(OciTest, AnUnlistedErrorOnADeadServerEndsTheSessionAndCloseDoesNotRollBack) {
  TConnection& C = Scripted("ORCL");
  C.StartTransaction();
  Stub.Lose("OCIStmtExecute", 600, "ORA-00600: internal error code, arguments: [kpotcgah-1]");
  try {
    C.ExecSQL("delete from T");
    FAIL() << "the statement succeeded";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(600, E.ErrorCode());
  }
  EXPECT_FALSE(C.Connected());
  Stub.Reset(1);
  Connections.clear();  // the session's handles go with the connection
  EXPECT_TRUE(Contains(Stub.Journal(), "OCISessionEnd")) << Stub.Journal();
  EXPECT_FALSE(Contains(Stub.Journal(), "OCITransRollback")) << Stub.Journal();
}

// As the batch strategy uses it: 1000 rows with one bad value. The failed execution leaves the
// table as it was, and writing the rows one by one afterwards gives each good row exactly once.
class OciArrayReplayTest : public OciTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OciArrayReplayTest, AFailedBatchWritesNoRowAndTheReplayWritesEachGoodRowOnce) {
  const bool InTransaction = GetParam();
  TConnection& C = Standin();
  ::Standin::TTable T(C, InTransaction ? "TAV_OCI_REPLAY_TX" : "TAV_OCI_REPLAY",
                                  "\"ID\" number(10) primary key, \"NAME\" varchar2(8)");
  const int ROWS = 1000, BAD = 637;
  auto Name = [&](int Row) { return Row == BAD ? std::string(20, 'x') : "r" + std::to_string(Row); };
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " (\"ID\", \"NAME\") values (:ID, :NAME)");
  Q.Params().SetArraySize(ROWS);
  for (int I = 0; I < ROWS; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, I);
    Q.ParamByName("NAME").SetItemAsString(I, Name(I));
  }
  if (InTransaction) C.StartTransaction();
  try {
    Q.Execute(ROWS, 0);
    FAIL() << "the batch with a bad row succeeded";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(BAD, E.FailedRow());
    EXPECT_EQ(12899, E.ErrorCode()) << E.Message();
  }
  EXPECT_EQ(0, T.Count()) << "a failed array execution left rows";
  TQuery One(&C);
  One.SetSQL("insert into " + T.Quoted() + " (\"ID\", \"NAME\") values (:ID, :NAME)");
  int Failed = 0;
  for (int I = 0; I < ROWS; ++I) {
    One.ParamByName("ID").SetAsInteger(I);
    One.ParamByName("NAME").SetAsString(Name(I));
    try {
      One.Execute();
    } catch (const EDatabaseError&) {
      ++Failed;
    }
  }
  if (InTransaction) C.Commit();
  EXPECT_EQ(1, Failed);
  EXPECT_EQ((Rows{{"999", "999"}}), Select(C, "select count(*), count(distinct \"ID\") from " + T.Quoted()));
}

INSTANTIATE_TEST_SUITE_P(AutoCommitAndTransaction, OciArrayReplayTest, ::testing::Values(false, true));

// One statement executed batch after batch (the files of a folder): the parameters are bound once
// while their buffers stay as they were, bound again when a buffer changes (a longer value) and
// after the statement is prepared again (another text on the same query), and every row arrives
// with its own values.
TEST_F(OciTest, ABatchInTheSameBuffersIsNotBoundAgainAndEveryRowArrives) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_REBIND", "\"ID\" number(10), \"NAME\" varchar2(20)");
  const std::string Insert = "insert into " + T.Quoted() + " (\"ID\", \"NAME\") values (:ID, :NAME)";
  // Another text with the same parameters in the same order.
  const std::string Other = "insert into " + T.Quoted() + " (\"ID\", \"NAME\") values (:ID, trim(:NAME))";
  struct TStep {
    const char* Sql;
    std::vector<std::string> Names;
    int Binds;  // OCIBindByName2 calls expected for the batch
  };
  const TStep Steps[] = {
      {Insert.c_str(), {"aa", "bb"}, 2},      // the first batch after the prepare
      {Insert.c_str(), {"cc", "dd"}, 0},      // the same buffers
      {Insert.c_str(), {"eeee", "ffff"}, 1},  // NAME's values are longer
      {Other.c_str(), {"gggg", "hhhh"}, 2},   // prepared again: its binds are new
      {Other.c_str(), {"ii", "jj"}, 1},
  };
  TQuery Q(&C);
  Rows Expected;
  int Id = 0;
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Names[0]);
    if (Q.SQL() != Step.Sql) {
      Q.SetSQL(Step.Sql);
      Q.Params().SetArraySize(2);
    }
    for (int I = 0; I < 2; ++I) {
      Q.ParamByName("ID").SetItemAsInteger(I, ++Id);
      Q.ParamByName("NAME").SetItemAsString(I, Step.Names[static_cast<size_t>(I)]);
      Expected.push_back({std::to_string(Id), Step.Names[static_cast<size_t>(I)]});
    }
    Stub.Reset(0);
    Q.Execute(2, 0);
    const std::string J = Stub.Journal();
    int Binds = 0;
    for (size_t At = J.find("OCIBindByName2"); At != std::string::npos; At = J.find("OCIBindByName2", At + 1)) ++Binds;
    EXPECT_EQ(Step.Binds, Binds) << J;
  }
  EXPECT_EQ(Expected, Select(C, "select \"ID\", \"NAME\" from " + T.Quoted() + " order by \"ID\""));
}

// A session lost in the middle of an array execution or at its commit: the outcome is unknown, so
// it is reported as the lost session (never as failed rows to replay) and the connection says it is
// closed.
class OciLostSessionTest : public OciTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OciLostSessionTest, ASessionLostDuringAnArrayIsReportedAndNotReplayable) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, std::string("TAV_OCI_LOST_") + GetParam(), "\"ID\" number(10)");
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " (\"ID\") values (:ID)");
  Q.Params().SetArraySize(10);
  for (int I = 0; I < 10; ++I) Q.ParamByName("ID").SetItemAsInteger(I, I);
  Stub.Drop(GetParam(), 4);
  try {
    Q.Execute(10, 0);
    FAIL() << "the execution succeeded";
  } catch (const EArrayDMLError& E) {
    FAIL() << "a lost session was reported as failed rows: " << E.Message();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(3113, E.ErrorCode()) << E.Message();
  }
  EXPECT_FALSE(C.Connected());
  C.Open();
  EXPECT_EQ(0, T.Count());
}

INSTANTIATE_TEST_SUITE_P(Calls, OciLostSessionTest, ::testing::Values("OCIStmtExecute", "OCITransCommit"));

// ---------------------------------------------------------------------------------------------
// Results and values

TEST_F(OciTest, TheLastRowsArriveWithNoDataAndColumnsAreTyped) {
  TConnection& C = Scripted("ORCL");
  Stub.Result("ID:2:22:10:0,AMOUNT:2:22:0:-127,NAME:1:20:0:0,D:12:7:0:0",
              "1|.5|Ann|2024-01-02 03:04:05\n2|-.25|\\N|\\N\n3|12|Cy|2024-12-31 00:00:00");
  TQuery Q(&C);
  Q.SetSQL("select ID, AMOUNT, NAME, D from T");
  Q.Open();
  EXPECT_EQ(TFieldType::ftLargeint, Q.Fields(0).DataType());
  EXPECT_EQ(TFieldType::ftFloat, Q.Fields(1).DataType());
  EXPECT_EQ(TFieldType::ftString, Q.Fields(2).DataType());
  EXPECT_EQ(20, Q.Fields(2).Size());
  EXPECT_EQ(TFieldType::ftDateTime, Q.Fields(3).DataType());
  Rows Got;
  for (; !Q.Eof(); Q.Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < Q.FieldCount(); ++I) Row.push_back(Q.Fields(I).IsNull() ? "<null>" : Q.Fields(I).AsString());
    Got.push_back(Row);
  }
  EXPECT_EQ((Rows{{"1", "0.5", "Ann", "2024-01-02 03:04:05"},
                  {"2", "-0.25", "<null>", "<null>"},
                  {"3", "12", "Cy", "2024-12-31 00:00:00"}}),
            Got);
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIStmtExecute iters=0 rowoff=0 mode=0x0\n")) << J;
  EXPECT_TRUE(Contains(J, "OCIStmtFetch2 nrows=")) << J;
}

// Results of sizes around the fetch array's (256 rows for a narrow row): every row read once, the
// last ones whether they come with NO_DATA or before an empty fetch.
class OciFetchSizeTest : public OciTest, public ::testing::WithParamInterface<int> {};

TEST_P(OciFetchSizeTest, EveryRowIsReadOnce) {
  const int N = GetParam();
  TConnection& C = Scripted("ORCL");
  std::string Data;
  for (int I = 1; I <= N; ++I) Data += (I > 1 ? "\n" : "") + std::to_string(I);
  Stub.Result("ID:2:22:10:0", Data.c_str());
  TQuery Q(&C);
  Q.SetSQL("select ID from T");
  Q.Open();
  int Count = 0;
  int64_t Sum = 0;
  for (; !Q.Eof(); Q.Next()) {
    ++Count;
    Sum += Q.Fields(0).AsInteger();
  }
  EXPECT_EQ(N, Count);
  EXPECT_EQ(static_cast<int64_t>(N) * (N + 1) / 2, Sum);
}

INSTANTIATE_TEST_SUITE_P(Rows, OciFetchSizeTest, ::testing::Values(0, 1, 255, 256, 512, 600));

// A cursor (FetchAll off) fetches in arrays of the rows asked for, prefetching as many; every row
// arrives once.
TEST_F(OciTest, CursorFetchesInArraysOfTheRowsAskedFor) {
  TConnection& C = Scripted("ORCL");
  std::string Data;
  for (int I = 1; I <= 1250; ++I) Data += (I > 1 ? "\n" : "") + std::to_string(I);
  Stub.Result("ID:2:22:10:0", Data.c_str());
  TQuery Q(&C);
  Q.SetFetchAll(false);
  Q.SetFetchRows(500);
  Q.SetSQL("select ID from T");
  Q.Open();
  int Count = 0;
  for (; !Q.Eof(); Q.Next()) ASSERT_EQ(++Count, Q.Fields(0).AsInteger());
  EXPECT_EQ(1250, Count);
  const std::string J = Stub.Journal();
  size_t Fetches = 0;
  for (size_t P = J.find("OCIStmtFetch2 nrows=500 "); P != std::string::npos; P = J.find("OCIStmtFetch2 nrows=500 ", P + 1))
    ++Fetches;
  EXPECT_EQ(3u, Fetches) << J;
  EXPECT_FALSE(Contains(J, "OCIStmtFetch2 nrows=256")) << J;
}

TEST_F(OciTest, ClosingTheConnectionWithAnOpenResultFreesItsLocators) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_OPEN_LOB", "\"ID\" number(10), \"DOC\" clob");
  C.ExecSQL("insert into " + T.Quoted() + " values (1, 'text')");
  {
    TQuery Q(&C);
    Q.SetSQL("select \"ID\", \"DOC\" from " + T.Quoted());
    Q.Open();
    EXPECT_EQ("text", Q.Fields(1).AsString());
    C.Close();
    EXPECT_EQ(0, Stub.LiveHandles()) << Stub.Journal();
  }
  C.Open();
}

TEST_F(OciTest, ServerErrorsKeepTheirCodeAndALostSessionClosesTheConnection) {
  TConnection& C = Scripted("ORCL");
  Stub.Queue("OCIStmtExecute", -1, 942, "ORA-00942: table or view does not exist\n", "", -1);
  try {
    C.ExecSQL("delete from MISSING");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(942, E.ErrorCode());
    EXPECT_EQ("ORA-00942: table or view does not exist", E.Message());
  }
  EXPECT_TRUE(C.Connected());
  Stub.Queue("OCIStmtExecute", -1, 3113, "ORA-03113: end-of-file on communication channel", "", -1);
  try {
    C.ExecSQL("delete from T");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(3113, E.ErrorCode());
  }
  EXPECT_FALSE(C.Connected());
}

TEST_F(OciTest, ValuesRoundTripThroughTheStandin) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_VALUES",
                                  "\"ID\" number(10), \"AMOUNT\" number(12,2), \"NAME\" varchar2(20), \"D\" date, "
                                  "\"TS\" timestamp(3), \"NOTE\" clob, \"DATA\" blob");
  const std::string Note = std::string(9000, 'n') + "ü";
  std::string Bytes("\x00\x01\xff\x7f", 4);
  for (int I = 0; I < 3000; ++I) Bytes += static_cast<char>(I % 251);
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() +
           " values (:ID, :AMOUNT, :NAME, to_date(:D, 'YYYY-MM-DD HH24:MI:SS'), "
           "to_timestamp(:TS, 'YYYY-MM-DD HH24:MI:SS.FF3'), :NOTE, :DATA)");
  Q.ParamByName("ID").SetAsInteger(1);
  Q.ParamByName("AMOUNT").SetAsFloat(1234.5);
  Q.ParamByName("NAME").SetAsString("Zoë");
  Q.ParamByName("D").SetAsString("2024-02-29 23:59:58");
  Q.ParamByName("TS").SetAsString("2024-02-29 23:59:58.125");
  Q.ParamByName("NOTE").LoadFromString(Note, TFieldType::ftOraClob);
  Q.ParamByName("DATA").LoadFromString(Bytes, TFieldType::ftOraBlob);
  Stub.Reset(0);
  Q.Execute();
  EXPECT_EQ(1, Q.RowsAffected());
  // Longer than a VARCHAR2 or RAW bind: both travel in temporary LOBs, freed after the execution.
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:NOTE dty=112 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:DATA dty=113 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCILobWrite2 bytes=" + std::to_string(Note.size()) + " offset=1")) << J;
  EXPECT_LT(J.find("OCIStmtExecute"), J.rfind("OCILobFreeTemporary")) << J;
  Q.ParamByName("ID").SetAsInteger(2);
  for (const char* Name : {"AMOUNT", "NAME", "D", "TS", "NOTE", "DATA"}) Q.ParamByName(Name).Clear();
  Q.Execute();

  TQuery R(&C);
  R.SetSQL("select \"ID\", \"AMOUNT\", \"NAME\", \"D\", to_char(\"TS\", 'YYYY-MM-DD HH24:MI:SS.FF3'), \"NOTE\", \"DATA\" "
           "from " + T.Quoted() + " order by 1");
  R.Open();
  EXPECT_EQ(TFieldType::ftOraClob, R.Fields(5).DataType());
  EXPECT_EQ(TFieldType::ftOraBlob, R.Fields(6).DataType());
  EXPECT_EQ("1", R.Fields(0).AsString());
  EXPECT_EQ("1234.5", R.Fields(1).AsString());
  EXPECT_EQ("Zoë", R.Fields(2).AsString());
  EXPECT_EQ("2024-02-29 23:59:58", R.Fields(3).AsString());
  EXPECT_EQ("2024-02-29 23:59:58.125", R.Fields(4).AsString());
  EXPECT_EQ(Note, R.Fields(5).AsString());
  EXPECT_EQ(Bytes, R.Fields(6).AsString());
  R.Next();
  for (int I = 1; I < R.FieldCount(); ++I) EXPECT_TRUE(R.Fields(I).IsNull()) << I;
  R.Next();
  EXPECT_TRUE(R.Eof());
}

// Dates and timestamps the client has read already (its canonical models) are bound as a date and
// as timestamp descriptors, in place of the call that would read them as text; a value the client
// could not read still goes through the column's own conversion of its text.
TEST_F(OciTest, CanonicalDatesAndTimestampsAreBoundAsTheirOwnTypes) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_DATES", "\"ID\" number(10), \"D\" date, \"TS\" timestamp(6)");
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() +
           " (\"ID\",\"D\",\"TS\") values (:ID,coalesce(to_date(:D,'FXYYYY-MM-DD HH24:MI:SS'),"
           "to_date(:D_T,'DD/MM/YYYY')),coalesce(to_timestamp(:TS,'FXYYYY-MM-DD HH24:MI:SS.FF9'),"
           "to_timestamp(:TS_T,'DD/MM/YYYY HH24:MI:SS.FF3')))");
  Q.Params().SetArraySize(3);
  for (int I = 0; I < 3; ++I) Q.ParamByName("ID").SetItemAsInteger(I, I + 1);
  Q.ParamByName("D").SetItemAsString(0, "2024-02-29 23:59:58");
  Q.ParamByName("TS").SetItemAsString(0, "2024-02-29 23:59:58.123456000");
  Q.ParamByName("D_T").SetItemAsString(1, "01/03/2024");
  Q.ParamByName("TS_T").SetItemAsString(1, "01/03/2024 10:11:12.500");
  Stub.Reset(0);
  Q.Execute(3, 0);
  EXPECT_EQ(3, Q.RowsAffected());
  const std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:D dty=156 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:TS dty=187 value_sz=8")) << J;
  EXPECT_TRUE(Contains(J, "OCIBindByName2 name=:D_T dty=1")) << J;
  EXPECT_TRUE(Contains(J, "OCIDateTimeConstruct 2024-2-29 23:59:58 fsec=123456000 tz_len=0")) << J;
  EXPECT_FALSE(Contains(J, "FXYYYY")) << J;
  EXPECT_EQ(Select(C, "select \"ID\", to_char(\"D\",'YYYY-MM-DD HH24:MI:SS'), "
                      "to_char(\"TS\",'YYYY-MM-DD HH24:MI:SS.FF6') from " + T.Quoted() + " order by 1"),
            (Rows{{"1", "2024-02-29 23:59:58", "2024-02-29 23:59:58.123456"},
                  {"2", "2024-03-01 00:00:00", "2024-03-01 10:11:12.500000"},
                  {"3", "<null>", "<null>"}}));
  // A value in another form never reaches the server as a date.
  Q.ParamByName("D").SetItemAsString(2, "29/02/2024");
  EXPECT_THROW(Q.Execute(1, 2), EDatabaseError);
}

// On a database whose character set is not Unicode (the tests' client library plays a Windows-1252
// one), a national column keeps characters outside that set only when its binds, its temporary
// LOBs and its defines are marked national.
TEST_F(OciTest, NationalColumnsKeepCharactersOutsideTheDatabaseCharacterSet) {
  TConnection& C = Standin();
  ::Standin::TTable T(C, "TAV_OCI_NCHAR", "\"ID\" number(10), \"NAME\" nvarchar2(20), \"NOTE\" nclob");
  setenv("OCISTUB_DB_CHARSET", "WE8MSWIN1252", 1);
  struct TUnset {
    ~TUnset() { unsetenv("OCISTUB_DB_CHARSET"); }
  } Unset;
  const std::string Name = "Zoë Ω ✓ 漢字";
  const std::string Note = std::string(5000, 'n') + "Ω✓";
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " values (:ID, :NAME, :NOTE)");
  Q.ParamByName("ID").SetAsInteger(1);
  Q.ParamByName("NAME").SetAsWideString(Name);
  Q.ParamByName("NOTE").LoadFromString(Note, TFieldType::ftWideMemo);
  Stub.Reset(0);
  Q.Execute();
  std::string J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "name=:NAME dty=1 value_sz=18 maxarr=0 mode=0x0\nOCIAttrSet type=5 attr=32 value=2\n")) << J;
  EXPECT_TRUE(Contains(J, "name=:NOTE dty=112 value_sz=8 maxarr=0 mode=0x0\nOCIAttrSet type=5 attr=32 value=2\n")) << J;
  EXPECT_TRUE(Contains(J, "OCILobCreateTemporary csid=0 csfrm=2 type=2")) << J;

  Stub.Reset(0);
  TQuery R(&C);
  R.SetSQL("select \"NAME\", \"NOTE\" from " + T.Quoted());
  R.Open();
  EXPECT_EQ(TFieldType::ftWideString, R.Fields(0).DataType());
  EXPECT_EQ(Name, R.Fields(0).AsString());
  EXPECT_EQ(Note, R.Fields(1).AsString());
  J = Stub.Journal();
  EXPECT_TRUE(Contains(J, "OCIDefineByPos2 pos=1 dty=1 value_sz=80\nOCIAttrSet type=6 attr=32 value=2\n")) << J;
}

TEST_F(OciTest, ServerErrorsFromTheStandinCarryTheOracleCode) {
  TConnection& C = Standin();
  try {
    Select(C, "select * from \"TAV_OCI_NO_SUCH_TABLE\"");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(942, E.ErrorCode());
    EXPECT_EQ(0u, E.Message().rfind("ORA-00942", 0)) << E.Message();
  }
  EXPECT_TRUE(C.Connected());
}

// ---------------------------------------------------------------------------------------------
// Without a client

// Runs the program's logon with the client library searched in Folder (on the loader's path) and
// OracleHome only.
TestSupport::TRunResult RunWithClientIn(const TestSupport::TTempDir& Dir, const std::string& Folder,
                                        const std::string& OracleHome = "") {
  TestSupport::WriteFile(Dir.File("in.xml"), "<rows><row><ID>1</ID></row></rows>");
  TestSupport::WriteFile(Dir.File("load.xif"), "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                                               "SourceFile=" + Dir.File("in.xml") + "\r\nDataItem=<rows>|<row>\r\n"
                                               "DestTable=T\r\nLoadType=0\r\nDestFields=ID*NUMBER**\r\n");
  auto R = TestSupport::RunProgram(
      TestSupport::BinaryPath(),
      {"session=" + Dir.File("load.xif"), "logfile=" + Dir.File("run.log"), "oracle_username=scott",
       "oracle_password=tiger", "oracle_database=db1.example:1521:ORCL"},
      {"LD_LIBRARY_PATH=" + Folder, "TAVROLIN_ORACLE_TRANSPORT=", "ORACLE_HOME=" + (OracleHome.empty() ? Dir.Path().string() : OracleHome)});
  R.Stdout += R.Stderr;
  if (std::filesystem::exists(Dir.File("run.log"))) R.Stdout += TestSupport::ReadFile(Dir.File("run.log"));
  return R;
}

TEST(OciLibraryTest, WithoutAClientTheProgramFailsWithTheClearMessage) {
  TestSupport::TTempDir Dir;
  const auto R = RunWithClientIn(Dir, Dir.Path().string());
  EXPECT_EQ(1, R.ExitCode) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "Oracle Instant Client")) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "LD_LIBRARY_PATH")) << R.Stdout;
}

// An unzipped client that is not on the loader's path: found by its folder, it cannot be loaded
// because the library it needs is not found. The message quotes the loader on that file (naming the
// missing library), names the folder and says to add it to LD_LIBRARY_PATH.
TEST(OciLibraryTest, AClientFoundWhoseDependencyIsMissingIsNamedWithTheLoadersReason) {
  TestSupport::TTempDir Dir;
  const auto R = RunWithClientIn(Dir, Dir.Path().string(), TAV_OCISTUB_UNZIPPED_DIR);
  EXPECT_EQ(1, R.ExitCode) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "libtavclientdep.so: cannot open shared object file")) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, std::string("found in ") + TAV_OCISTUB_UNZIPPED_DIR)) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, std::string("add ") + TAV_OCISTUB_UNZIPPED_DIR + " to LD_LIBRARY_PATH")) << R.Stdout;
  EXPECT_FALSE(Contains(R.Stdout, "libclntsh.so: cannot open shared object file")) << R.Stdout;
}

// A client found through LD_LIBRARY_PATH that cannot load because the system lacks libaio: the
// message says to install it and, for systems whose package installs only libaio.so.1t64, to link
// libaio.so.1 to it.
TEST(OciLibraryTest, AClientOnTheLoadersPathWithoutLibaioGetsTheLibaioHint) {
  if (void* Aio = dlopen("libaio.so.1", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(Aio);
    GTEST_SKIP() << "this system has libaio.so.1: the client's missing libaio cannot be shown here";
  }
  TestSupport::TTempDir Dir;
  const auto R = RunWithClientIn(Dir, TAV_OCISTUB_NEEDS_LIBAIO_DIR);
  EXPECT_EQ(1, R.ExitCode) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "libaio.so.1: cannot open shared object file")) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "install the package libaio1 (libaio1t64 or libaio")) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "ln -s libaio.so.1t64 libaio.so.1")) << R.Stdout;
}

TEST(OciLibraryTest, AClientLackingAFunctionIsNamedWithTheFunction) {
  TestSupport::TTempDir Dir;
  const auto R = RunWithClientIn(Dir, TAV_OCISTUB_INCOMPLETE_DIR);
  EXPECT_EQ(1, R.ExitCode) << R.Stdout;
  EXPECT_TRUE(Contains(R.Stdout, "lacks the function OCIHandleAlloc")) << R.Stdout;
}

}  // namespace
