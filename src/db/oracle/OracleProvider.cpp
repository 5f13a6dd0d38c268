#include "db/oracle/OracleProvider.h"

#include <cstdlib>

#include "db/DBError.h"
#include "db/oracle/OciConnection.h"
#include "db/oracle/StandinConnection.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TOracleAddress ParseOracleAddress(const TConnectParams& Params) {
  TOracleAddress A;
  const std::string Server = Trim(Params.Server);
  const size_t Colon = Server.find(':');
  if (Colon == std::string::npos) {
    if (Params.Port > 0 && !Server.empty() && !Params.Database.empty()) {
      // Host, port and SID given apart (an SSH tunnel sets server 127.0.0.1 and its own port).
      A.Direct = true;
      A.Host = Server;
      A.Port = Params.Port;
      A.Sid = Params.Database;
    } else {
      A.Alias = Server;
    }
    return A;
  }
  A.Direct = true;
  A.Host = Server.substr(0, Colon);
  std::string Rest = Server.substr(Colon + 1);
  const size_t Sep = Rest.find_first_of(":/");
  std::string PortText = Sep == std::string::npos ? Rest : Rest.substr(0, Sep);
  if (Sep != std::string::npos) {
    A.Sid = Rest.substr(Sep + 1);
    A.ServiceName = Rest[Sep] == '/';
  }
  int Port = 0;
  if (!PortText.empty()) {
    Port = StrToIntDef(PortText, -1);
    if (Port < 0) {
      // "host:SID": no port in the text.
      A.Sid = PortText + (Sep != std::string::npos ? Rest.substr(Sep) : "");
      Port = 0;
    }
  }
  if (Port > 0) A.Port = Port;
  if (Params.Port > 0) A.Port = Params.Port;
  if (A.Sid.empty()) A.Sid = Params.Database;
  return A;
}

std::string OracleUserName(const std::string& Name) {
  const std::string T = Trim(Name);
  if (T.size() >= 2 && T.front() == '"' && T.back() == '"') return ReplaceAll(T.substr(1, T.size() - 2), "\"\"", "\"");
  return UpperCase(T);
}

std::unique_ptr<TDBConnectionBackend> CreateOracleConnectionBackend() {
  const char* Transport = std::getenv(ORACLE_TRANSPORT_ENV);
  if (Transport && SameText(Trim(Transport), "standin")) return std::make_unique<TStandinConnection>();
  if (Transport && *Transport && !SameText(Trim(Transport), "oci"))
    throw EDatabaseError(std::string("Unknown Oracle transport \"") + Transport + "\" in " + ORACLE_TRANSPORT_ENV +
                         " (expected \"oci\" or \"standin\")");
  return std::make_unique<TOciConnection>();
}

void RegisterOracleProvider() { RegisterConnectionBackend(ORACLE_PROVIDER_NAME, &CreateOracleConnectionBackend); }
