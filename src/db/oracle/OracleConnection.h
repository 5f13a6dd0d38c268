#pragma once
// What the Oracle transports share: the provider name and the catalog queries behind TMetadata
// (the same Oracle dictionary views serve the client library and the stand-in).
#include "db/Backend.h"

class TOracleConnectionBase : public TDBConnectionBackend {
public:
  std::string ProviderName() const override;
  std::unique_ptr<TDBResultBackend> OpenMetadata(const std::string& Kind, const TStringList& Restrictions) override;
};
