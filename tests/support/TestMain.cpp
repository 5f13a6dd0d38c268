// Entry of every GoogleTest executable: the start-up registrations the program makes before it
// opens a connection, then the cases.
#include <gtest/gtest.h>

#include "db/oracle/OracleProvider.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RegisterOracleProvider();
  return RUN_ALL_TESTS();
}
