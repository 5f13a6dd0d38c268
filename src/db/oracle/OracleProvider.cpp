/*
 * Reads the server text, port and database of a connection into a TOracleAddress, and rebuilds a
 * server text pointed at another host and port. It also folds user names and picks the transport
 * backend from an environment variable. Connect descriptors are scanned rather than parsed.
 * DescriptorValues locates each "(KEY = value)" pair by offsets. ParseDescriptor reads values at
 * those offsets, and OracleServerTextAt splices new text in at them.
 */
#include "db/oracle/OracleProvider.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "db/DBError.h"
#include "db/oracle/OciConnection.h"
#include "db/oracle/StandinConnection.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! Where the value of one "(KEY = value)" pair of a connect descriptor lies, blanks excluded.
struct TDescriptorValue {
  // Offsets into the descriptor text; End is exclusive and lies before any trailing blanks.
  size_t Begin = 0;
  size_t End = 0;
};

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

size_t SkipBlanks(const std::string& Text, size_t Pos) {
  while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
  return Pos;
}

//! Every value of Key (without regard to case) in a connect descriptor, in text order.
std::vector<TDescriptorValue> DescriptorValues(const std::string& Text, std::string_view Key) {
  std::vector<TDescriptorValue> Found;
  // Every '(' is tried as the start of a pair, so values nested at any depth are found, e.g. HOST
  // inside (ADDRESS=(HOST=a)).
  for (size_t Open = Text.find('('); Open != std::string::npos; Open = Text.find('(', Open + 1)) {
    size_t Pos = SkipBlanks(Text, Open + 1);
    if (!SameText(std::string_view(Text).substr(Pos, Key.size()), Key)) continue;
    Pos = SkipBlanks(Text, Pos + Key.size());
    // Requiring '=' right after the key (blanks allowed) rejects longer keys that start with it,
    // such as HOSTNAME for HOST.
    if (Pos >= Text.size() || Text[Pos] != '=') continue;
    Pos = SkipBlanks(Text, Pos + 1);
    // The value runs to the next parenthesis; when that is '(' the pair holds a nested list, not a
    // value, and is skipped. "(HOST = db1 )" gives the span of "db1".
    const size_t Close = Text.find_first_of("()", Pos);
    if (Close == std::string::npos || Text[Close] != ')') continue;
    size_t End = Close;
    while (End > Pos && IsBlank(Text[End - 1])) --End;
    Found.push_back({Pos, End});
  }
  return Found;
}

std::string ValueText(const std::string& Text, const TDescriptorValue& V) { return Text.substr(V.Begin, V.End - V.Begin); }

bool IsDescriptor(const std::string& Server) { return !Server.empty() && Server[0] == '('; }

TOracleAddress ParseDescriptor(const std::string& Server, int PortOverride) {
  TOracleAddress A;
  A.Alias = Server;
  const std::vector<TDescriptorValue> Hosts = DescriptorValues(Server, "HOST");
  const std::vector<TDescriptorValue> Ports = DescriptorValues(Server, "PORT");
  // A descriptor with several HOST or PORT values leaves Host empty and Port at its default.
  if (Hosts.size() == 1) A.Host = ValueText(Server, Hosts[0]);
  if (Ports.size() == 1) {
    // A port that is not a positive number leaves the default 1521.
    const int Port = StrToIntDef(ValueText(Server, Ports[0]), 0);
    if (Port > 0) A.Port = Port;
  }
  const std::vector<TDescriptorValue> Services = DescriptorValues(Server, "SERVICE_NAME");
  const std::vector<TDescriptorValue> Sids = DescriptorValues(Server, "SID");
  // SERVICE_NAME wins over SID, and only the first occurrence of either is used.
  if (!Services.empty()) {
    A.Sid = ValueText(Server, Services[0]);
    A.ServiceName = true;
  } else if (!Sids.empty()) {
    A.Sid = ValueText(Server, Sids[0]);
  }
  // Applied last, so a port from the connection overrides the descriptor's.
  if (PortOverride > 0) A.Port = PortOverride;
  return A;
}

}  // namespace

TOracleAddress ParseOracleAddress(const TConnectParams& Params) {
  TOracleAddress A;
  const std::string Server = Trim(Params.Server);
  if (IsDescriptor(Server)) return ParseDescriptor(Server, Params.Port);
  const size_t Colon = Server.find(':');
  const size_t Slash = Server.find('/');
  // "db1/orcl" with no colon takes this path; a text starting with '/' does not, and falls to the
  // alias case.
  if (Colon == std::string::npos && Slash != std::string::npos && Slash > 0) {
    // "host/service": Easy Connect with the listener's default port.
    A.Direct = true;
    A.Host = Server.substr(0, Slash);
    A.Sid = Server.substr(Slash + 1);
    A.ServiceName = true;
    if (Params.Port > 0) A.Port = Params.Port;
    return A;
  }
  if (Colon == std::string::npos) {
    // Host and SID given separately only when all three are set; a bare name with no port or
    // database is a TNS alias.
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
  // Examples: "db1:1521:ORCL" gives port 1521 and SID ORCL; "db1:1521/svc" gives a service name;
  // "db1:1521" gives no SID.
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
    // The default -1 separates text that is not a number from "0". With "db1:ORCL", PortText
    // "ORCL" parses to -1, so it is taken as the SID and the port stays at the default.
    Port = StrToIntDef(PortText, -1);
    if (Port < 0) {
      // "host:SID": no port in the text.
      A.Sid = PortText + (Sep != std::string::npos ? Rest.substr(Sep) : "");
      Port = 0;
    }
  }
  if (Port > 0) A.Port = Port;
  if (Params.Port > 0) A.Port = Params.Port;
  // Params.Database supplies the SID only when the text gave none.
  if (A.Sid.empty()) A.Sid = Params.Database;
  return A;
}

std::string OracleServerTextAt(const TOracleAddress& Address, const std::string& Host, int Port) {
  const std::string PortText = std::to_string(Port);
  if (Address.Direct) {
    if (Address.ServiceName) return Host + ":" + PortText + "/" + Address.Sid;
    return Host + ":" + PortText + (Address.Sid.empty() ? "" : ":" + Address.Sid);
  }
  if (!IsDescriptor(Address.Alias)) return "";
  const std::string& Text = Address.Alias;
  const std::vector<TDescriptorValue> Hosts = DescriptorValues(Text, "HOST");
  const std::vector<TDescriptorValue> Ports = DescriptorValues(Text, "PORT");
  // A descriptor is rewritten only when it has exactly one HOST and at most one PORT.
  if (Hosts.size() != 1 || Ports.size() > 1) return "";
  std::string Result = Text;
  // Replaced from the back, so that the earlier position stays valid.
  if (Ports.empty()) {
    // With no PORT, "(PORT=n)" goes right after the ')' closing the HOST pair:
    // "(ADDRESS=(HOST=a))" becomes "(ADDRESS=(HOST=a)(PORT=40001))". The insert lies after the
    // host's span, so Begin stays valid for the replace that follows.
    Result.insert(Text.find(')', Hosts[0].End) + 1, "(PORT=" + PortText + ")");
    Result.replace(Hosts[0].Begin, Hosts[0].End - Hosts[0].Begin, Host);
  } else if (Ports[0].Begin > Hosts[0].Begin) {
    Result.replace(Ports[0].Begin, Ports[0].End - Ports[0].Begin, PortText);
    Result.replace(Hosts[0].Begin, Hosts[0].End - Hosts[0].Begin, Host);
  } else {
    Result.replace(Hosts[0].Begin, Hosts[0].End - Hosts[0].Begin, Host);
    Result.replace(Ports[0].Begin, Ports[0].End - Ports[0].Begin, PortText);
  }
  return Result;
}

std::string OracleUserName(const std::string& Name) {
  const std::string T = Trim(Name);
  // A quoted name keeps its case and loses its quotes, with doubled quotes undone ("\"Scott\""
  // gives Scott). An unquoted name is upper-cased (scott gives SCOTT).
  if (T.size() >= 2 && T.front() == '"' && T.back() == '"') return ReplaceAll(T.substr(1, T.size() - 2), "\"\"", "\"");
  return UpperCase(T);
}

std::unique_ptr<TDBConnectionBackend> CreateOracleConnectionBackend() {
  const char* Transport = std::getenv(ORACLE_TRANSPORT_ENV);
  // The value is compared trimmed and without regard to case; unset or empty selects OCI.
  if (Transport && SameText(Trim(Transport), "standin")) return std::make_unique<TStandinConnection>();
  // Any other non-empty value raises, including one of blanks alone, since it trims to "" rather
  // than "oci".
  if (Transport && *Transport && !SameText(Trim(Transport), "oci"))
    throw EDatabaseError(std::string("Unknown Oracle transport \"") + Transport + "\" in " + ORACLE_TRANSPORT_ENV +
                         " (expected \"oci\" or \"standin\")");
  return std::make_unique<TOciConnection>();
}

void RegisterOracleProvider() { RegisterConnectionBackend(ORACLE_PROVIDER_NAME, &CreateOracleConnectionBackend); }
