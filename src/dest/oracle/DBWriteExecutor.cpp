/*
 * Records the rows that failed to write, with a cap on how many are listed, and picks the write
 * strategy by name.
 */
#include "dest/oracle/DBWriteExecutor.h"

#include "dest/oracle/BatchOperateExecutor.h"
#include "dest/oracle/OneByOneExecutor.h"
#include "log/Log.h"
#include "text/TextUtil.h"

void TDBWriteExecutor::AddError(int RowNo, const std::string& Message, const std::string& Statement) {
  // Once the cap is reached, one overflow line is added and the total is raised past the cap, so
  // every later call returns here.
  if (FTotalErrorCount > MAX_LISTED_ERRORS) return;
  if (FTotalErrorCount == MAX_LISTED_ERRORS) {
    FErrors.Add("Write Error Count>50");
    ++FTotalErrorCount;
    return;
  }
  std::string Entry = "At: " + std::to_string(RowNo) + ", " + Message;
  // Value-too-large messages ("ORA-12899") skip the statement text.
  if (!IsValueTooLargeError(Message)) Entry += "\r\n" + TextUtil::MessageValue(Statement, LISTED_STATEMENT_BYTES);
  FErrors.Add(Entry);
  TLog::GetLogger("Global").Error(Entry);
  ++FTotalErrorCount;
}

bool TDBWriteExecutor::IsValueTooLargeError(const std::string& Message) {
  return Message.find("ORA-12899") != std::string::npos;
}

std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(const std::string& Name) {
  if (Name == STRATEGY_BATCH_OPERATE) return std::make_unique<TBatchOperateExecutor>();
  // Any unknown or empty strategy name falls back to writing one row at a time.
  return std::make_unique<TOneByOneExecutor>();
}
