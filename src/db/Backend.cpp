/*
 * Keeps the process-wide list of provider factories behind one mutex, and gives the base
 * connection its default metadata and break operations, both of which raise ENotSupported naming
 * the provider.
 */
#include "db/Backend.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "db/DBError.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

struct TProviderEntry {
  std::string Name;
  TConnectionBackendFactory Factory;
};

// Guards every read and write of the Providers list.
std::mutex GProvidersLock;

std::vector<TProviderEntry>& Providers() {
  static std::vector<TProviderEntry> List;
  return List;
}

}  // namespace

std::unique_ptr<TDBResultBackend> TDBConnectionBackend::OpenMetadata(const std::string& Kind, const TStringList&) {
  throw ENotSupported("Metadata kind \"" + Kind + "\" is not supported by " + ProviderName());
}

uint64_t TDBConnectionBackend::Break(uint64_t) {
  throw ENotSupported("Stopping a running call is not supported by " + ProviderName());
}

void RegisterConnectionBackend(std::string_view ProviderName, TConnectionBackendFactory Factory) {
  std::lock_guard<std::mutex> Guard(GProvidersLock);
  // Matches names case-insensitively; a match keeps its first spelling and only its factory is
  // replaced, so the list never holds two names that SameText equates.
  for (TProviderEntry& E : Providers())
    if (SameText(E.Name, ProviderName)) {
      E.Factory = Factory;
      return;
    }
  Providers().push_back({std::string(ProviderName), Factory});
}

std::unique_ptr<TDBConnectionBackend> CreateConnectionBackend(std::string_view ProviderName) {
  TConnectionBackendFactory Factory = nullptr;
  {
    std::lock_guard<std::mutex> Guard(GProvidersLock);
    // Registration keeps names unique, so at most one entry matches.
    for (const TProviderEntry& E : Providers())
      if (SameText(E.Name, ProviderName)) Factory = E.Factory;
  }
  // The factory is copied under the lock and called after it is released, so building a backend
  // does not block registration or other lookups.
  return Factory ? Factory() : nullptr;
}
