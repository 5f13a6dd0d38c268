#include "tablecreate/TableCreateClasses.h"

#include "engine/session/RttiUtil.h"
#include "tablecreate/OracleTableCreator.h"

void RegisterTableCreateClasses() {
  TRttiUtil::RegisterClass<TOracleTableCreator>(TOracleTableCreator::QUALIFIED_NAME);
}
