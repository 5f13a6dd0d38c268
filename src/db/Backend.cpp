#include "db/Backend.h"

#include "db/DBError.h"
#include "db/oracle/OracleProvider.h"
#include "text/TextUtil.h"

using namespace TextUtil;

std::unique_ptr<TDBResultBackend> TDBConnectionBackend::OpenMetadata(const std::string& Kind, const TStringList&) {
  throw ENotSupported("Metadata kind \"" + Kind + "\" is not supported by " + ProviderName());
}

std::unique_ptr<TDBConnectionBackend> CreateConnectionBackend(std::string_view ProviderName) {
  if (SameText(ProviderName, ORACLE_PROVIDER_NAME)) return CreateOracleConnectionBackend();
  return nullptr;
}
