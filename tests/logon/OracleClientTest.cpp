#include "logon/OracleClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

const char* TNSNAMES =
    "# tnsnames.ora written by hand\n"
    "ORCL.WORLD =\n"
    "  (DESCRIPTION =\n"
    "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521))\n"
    "    (CONNECT_DATA = (SERVICE_NAME = orcl.example.com))\n"
    "  )\n"
    "\n"
    "  # a comment line with = signs (X = Y)\n"
    "SALES.EAST = (DESCRIPTION = (ADDRESS = (HOST = s)(PORT = 1521))(CONNECT_DATA = (SID = SALES)))\n"
    "HR-DB=(DESCRIPTION=(ADDRESS=(HOST=h)(PORT=1521))(CONNECT_DATA=(SID=HR)))\n"
    "prod2.example.com = (DESCRIPTION = (ADDRESS = (HOST = p) (PORT = 1521)) (CONNECT_DATA = (SID = P2))) # trailing\n";

TEST(OracleClient, ParseTnsNames) {
  TStringList List;
  List.Add("stale");
  ParseTnsNames(TNSNAMES, List);
  ASSERT_EQ(List.Count(), 4);
  EXPECT_EQ(List.Strings(0), "ORCL");
  EXPECT_EQ(List.Strings(1), "SALES.EAST");
  EXPECT_EQ(List.Strings(2), "HR-DB");
  EXPECT_EQ(List.Strings(3), "prod2.example.com");
}

TEST(OracleClient, DamagedFileKeepsAliasesFoundSoFar) {
  TStringList List;
  ParseTnsNames("A = (DESCRIPTION = (HOST = x))\nB = (DESCRIPTION = (HOST = \n", List);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Strings(1), "B");
}

TEST(OracleClient, AliasesFromTnsAdminThenOracleHome) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.Path() / "admin");
  std::filesystem::create_directories(Dir.Path() / "home/network/admin");
  WriteFile(Dir.File("admin/tnsnames.ora"), "FROM_TNS_ADMIN = (DESCRIPTION = (X = 1))\n");
  WriteFile(Dir.File("home/network/admin/tnsnames.ora"), "FROM_HOME.WORLD = (DESCRIPTION = (X = 1))\n");

  TStringList List;
  List.Add("kept");
  unsetenv("TNS_ADMIN");
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  GetOCIAliases(List);  // nothing installed: the list stays as it was
  ASSERT_EQ(List.Count(), 1);

  setenv("TNS_ADMIN", Dir.File("admin").c_str(), 1);
  GetOCIAliases(List);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Strings(0), "FROM_TNS_ADMIN");

  // A TNS_ADMIN without the file falls back to the home's network/admin folder.
  setenv("TNS_ADMIN", Dir.File("nowhere").c_str(), 1);
  setenv("ORACLE_HOME", Dir.File("home").c_str(), 1);
  GetOCIAliases(List);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Strings(0), "FROM_HOME");
  EXPECT_EQ(GetOracleHome(), Dir.File("home"));
  const std::string SavedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(SqlLoaderExists());
  std::filesystem::create_directories(Dir.Path() / "home/bin");
  WriteFile(Dir.File("home/bin/sqlldr"), "#!/bin/sh\n");
  std::filesystem::permissions(Dir.File("home/bin/sqlldr"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(SqlLoaderExists());
  setenv("PATH", SavedPath.c_str(), 1);
  unsetenv("TNS_ADMIN");
  unsetenv("ORACLE_HOME");
}

TEST(OracleClient, DialogHintWithoutClient) {
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  if (!GetOracleHome().empty()) GTEST_SKIP() << "an Oracle client is installed here";
  EXPECT_EQ(LogonErrorWithClientHint("ORA-12154", "OCI Connect"),
            "ORA-12154\r\nCan not connect with protocol \"OCI Connect\", please try with protocol \"TCP/IP Connect\".");
  EXPECT_EQ(LogonErrorWithClientHint("refused", "TCP/IP Connect"), "refused");
}

TEST(OracleClient, JoinPathAndDequote) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(Dequote("  \"/opt/x y\" "), "/opt/x y");
  EXPECT_EQ(Dequote(" plain "), "plain");
}

}  // namespace
