// The data-access layer against the real Oracle stand-in server: the statements the program
// writes, catalog queries, errors with the server's message, array DML and transactions.
#include <gtest/gtest.h>

#include "db/DBError.h"
#include "db/Metadata.h"
#include "db/Script.h"
#include "db/StandinSupport.h"

using namespace StandinSupport;

class StandinTest : public ::testing::Test {
protected:
  void SetUp() override {
    C = Connect();
    ASSERT_NE(nullptr, C);
  }
  std::unique_ptr<TConnection> C;
};

TEST_F(StandinTest, SysdateFromDualAndVersion) {
  TQuery Q(C.get());
  Q.SetSQL("select sysdate from dual");
  Q.Open();
  ASSERT_FALSE(Q.Eof());
  EXPECT_EQ("SYSDATE", Q.Fields(0).FieldName());
  EXPECT_EQ(TFieldType::ftDateTime, Q.Fields(0).DataType());
  EXPECT_GE(Q.Fields(0).AsSQLTimeStamp().Year, 2024);
  EXPECT_NE(std::string::npos, C->ServerVersion().find("PostgreSQL"));
}
