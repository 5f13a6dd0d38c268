/*
 * Registers the dictionary and the Oracle date format parser by their qualified names, so that
 * factories can create them.
 */
#include "dest/oracle/OracleDictionaryClasses.h"

#include "dest/oracle/OracleDBDictionary.h"
#include "dest/oracle/OracleDateFormatParser.h"
#include "engine/session/RttiUtil.h"

void RegisterOracleDictionaryClasses() {
  TRttiUtil::RegisterClass<TOracleDBDictionary>(TOracleDBDictionary::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TOracleDateFormatParser>(TOracleDateFormatParser::QUALIFIED_NAME);
}
