#include "db/oracle/OracleConnection.h"

#include "db/DBError.h"
#include "db/oracle/OracleProvider.h"

std::string TOracleConnectionBase::ProviderName() const { return ORACLE_PROVIDER_NAME; }

std::unique_ptr<TDBResultBackend> TOracleConnectionBase::OpenMetadata(const std::string& Kind, const TStringList&) {
  throw ENotSupported("Metadata kind \"" + Kind + "\" is not supported by " + ProviderName());
}
