/*
 * Registers, under their qualified names, the Oracle dialect helper, the table writer and the
 * table destination options, then the dictionary classes and the related-tables runner. The logon
 * option is registered last, and only when that name is still free.
 */
#include "dest/oracle/OracleDestClasses.h"

#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/OracleDictionaryClasses.h"
#include "dest/oracle/OracleWriter.h"
#include "dest/oracle/RelatedTablesRun.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/session/RttiUtil.h"
#include "logon/DBLogonOption.h"

void RegisterOracleDestClasses() {
  TRttiUtil::RegisterClass<TOracleDBHelper>(TOracleDBHelper::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TOracleWriter>(TOracleWriter::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TTableDestOptions>(TTableDestOptions::QUALIFIED_NAME);
  RegisterOracleDictionaryClasses();
  SetRelatedTablesRunner({StartRelatedTablesLoad, RunRelatedTables});
  // This guard means the logon subsystem's registration, if it ran first, is kept and not
  // registered a second time.
  if (!TRttiUtil::IsRegistered("UOracleDBLogonOption.TOracleDBLogonOption"))
    TRttiUtil::RegisterClass<TOracleDBLogonOption>("UOracleDBLogonOption.TOracleDBLogonOption");
}
