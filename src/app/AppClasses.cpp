#include "app/AppClasses.h"

#include "db/oracle/OracleProvider.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/OracleDictionaryClasses.h"
#include "engine/session/EngineClasses.h"
#include "source/SourceClasses.h"
#include "tablecreate/TableCreateClasses.h"

void RegisterAllClasses() {
  RegisterOracleProvider();
  RegisterEngineClasses();
  RegisterSourceClasses();
  RegisterTableCreateClasses();
  RegisterOracleDictionaryClasses();
  RegisterOracleDestClasses();
}
