/*
 * Oracle's overrides of the generic database writer: the choice of write strategy and the check of
 * the mapped fields.
 */
#include "dest/oracle/OracleWriter.h"

#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/DBWriteExecutor.h"
#include "dest/oracle/SqlCreator.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

void TOracleWriter::ChooseWriteStrategy() {
  // A binary LOB column wins over the load type, so even Append and Replace go one row at a time.
  if (FSqlCreator->HasBinaryLob())
    FWriteStrategy = STRATEGY_ONE_BY_ONE;
  else if (IsKeyedLoad(FTableStruct->LoadType()))
    FWriteStrategy = STRATEGY_ONE_BY_ONE;
  else
    FWriteStrategy = STRATEGY_BATCH_OPERATE;
}

void TOracleWriter::ValidateFields() {
  if (FSqlCreator->HasFieldDBType("BFILE")) {
    // The writer is marked refused before the exception leaves, so the flag stays set after the
    // throw.
    FRefused = true;
    throw Exception("BFILE is not supported now.");
  }
}
