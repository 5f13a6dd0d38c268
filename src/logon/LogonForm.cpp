/*
 * Implements the display-free logic of the Oracle logon dialog. OptionsToFields and
 * FieldsToOptions move values between a TOracleDBLogonOption and the dialog's control values:
 * loading normalizes protocol, port, connect mode and Unicode, and saving trims most texts.
 * Validate runs the checks in a fixed order and reports only the first failure, together with the
 * control to focus. Connecting is split in two. PrepareConnection closes and reconfigures the
 * connection and tunnel and takes the logon name. OpenPrepared then starts the tunnel and opens
 * the connection, and RememberLogon follows a successful open.
 */
#include "logon/LogonForm.h"

#include <charconv>
#include <optional>

#include "db/Connection.h"
#include "log/Log.h"
#include "logon/DBLogon.h"
#include "logon/DBLogonOption.h"
#include "logon/OracleClient.h"
#include "logon/SSHConnection.h"
#include "text/TextUtil.h"

namespace {

constexpr int MAX_PORT = 65535;

// A boolean setting text as the saved logons and session files write it.
bool TextIsTrue(const std::string& Text) {
  // Accepts "True" in any case and the "-1" and "1" forms; anything else, including "0" or an
  // empty text, counts as false.
  return TextUtil::SameText(Text, "True") || Text == "-1" || Text == "1";
}

// The port of a port text: digits only, 1 to 65535; none otherwise.
std::optional<int> ParsePort(const std::string& Text) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  // The length and '-' checks come before parsing, and from_chars must consume every character. So
  // "1521" gives 1521, while "1521x", " 1521", "0" and "70000" give none.
  if (Text.empty() || Text.size() > 5 || Text[0] == '-' || std::from_chars(Text.data(), End, Value).ptr != End ||
      Value < 1 || Value > MAX_PORT)
    return std::nullopt;
  return Value;
}

bool ValidPort(const std::string& Text) { return ParsePort(Text).has_value(); }

}  // namespace

// A fresh set of fields starts on OCI Connect with the default server and port.
TOracleLogonFields::TOracleLogonFields() : Protocol(TOracleDBLogonOption::OCI_CONNECT) {}

bool TOracleLogonFields::IsTcpIp() const { return Protocol == TOracleDBLogonOption::TCPIP_CONNECT; }

TStringList TOracleLogonFormLogic::ConnectAsItems() {
  TStringList L;
  L.Add("Normal");
  L.Add("SYSDBA");
  L.Add("SYSOPER");
  return L;
}

int TOracleLogonFormLogic::IndexOfText(const TStringList& Items, const std::string& Text) {
  for (int I = 0; I < Items.Count(); ++I)
    if (TextUtil::SameText(Items.Strings(I), Text)) return I;
  return -1;
}

TOracleLogonFields TOracleLogonFormLogic::OptionsToFields(const TOracleDBLogonOption& Option) {
  TOracleLogonFields F;
  F.Username = Option.Username;
  // Any protocol text other than exactly "TCP/IP Connect", including an empty one, shows as OCI
  // Connect.
  F.Protocol = Option.Protocol == TOracleDBLogonOption::TCPIP_CONNECT ? TOracleDBLogonOption::TCPIP_CONNECT
                                                                      : TOracleDBLogonOption::OCI_CONNECT;
  F.Server = Option.Server;
  // The stored port is trimmed and checked: " 1522 " shows as "1522", while "abc" or an empty text
  // shows as 1521.
  F.Port = ValidPort(TextUtil::Trim(Option.Port)) ? TextUtil::Trim(Option.Port) : TOracleLogonFields::DEFAULT_PORT;
  F.Password = Option.Password;
  F.SavePassword = Option.SavePassword;
  // One database value feeds two controls, and only the one matching the protocol gets it.
  if (F.IsTcpIp())
    F.Database = Option.Database;
  else
    F.Alias = Option.Database;
  const TStringList Modes = ConnectAsItems();
  const int Mode = IndexOfText(Modes, Option.Mode);
  // An unknown or empty mode gives index -1 and falls back to item 0, "Normal"; "sysdba" matches
  // "SYSDBA".
  F.ConnectAs = Modes.Strings(Mode < 0 ? 0 : Mode);
  F.UseUnicode = TextIsTrue(Option.UseUnicode);
  F.UseSSH = Option.UseSSH;
  F.SSHHost = Option.SSHOption->SSHHost;
  // A stored SSH port of 0 or below shows as "22".
  F.SSHPort = Option.SSHOption->SSHPort > 0 ? std::to_string(Option.SSHOption->SSHPort) : TOracleLogonFields::DEFAULT_SSH_PORT;
  F.SSHUser = Option.SSHOption->SSHUserName;
  F.SSHPassword = Option.SSHOption->SSHPassword;
  F.SSHKeyFile = Option.SSHOption->SSHKeyFile;
  return F;
}

void TOracleLogonFormLogic::FieldsToOptions(const TOracleLogonFields& F, TOracleDBLogonOption& Option) {
  Option.Username = TextUtil::Trim(F.Username);
  Option.Password = TextUtil::Trim(F.Password);
  Option.Server = TextUtil::Trim(F.Server);
  Option.SavePassword = F.SavePassword;
  Option.Protocol = F.Protocol;
  // Port and Alias are stored as typed, without trimming.
  Option.Port = F.Port;
  Option.Database = F.IsTcpIp() ? TextUtil::Trim(F.Database) : F.Alias;
  Option.Mode = F.ConnectAs;
  Option.UseUnicode = F.UseUnicode ? "True" : "False";
  Option.UseSSH = F.UseSSH;
  TSSHConnectionOption& S = *Option.SSHOption;
  S.SSHHost = TextUtil::Trim(F.SSHHost);
  // An SSH port text that does not parse, e.g. an empty text or "0", is stored as 22.
  S.SSHPort = ParsePort(TextUtil::Trim(F.SSHPort)).value_or(22);
  S.SSHUserName = TextUtil::Trim(F.SSHUser);
  S.SSHPassword = F.SSHPassword;
  S.SSHKeyFile = TextUtil::Trim(F.SSHKeyFile);
  // One switch keeps both secrets of the logon, or neither.
  S.SSHSavePassword = F.SavePassword;
}

TLogonCheck TOracleLogonFormLogic::Validate(const TOracleLogonFields& F) {
  auto Blank = [](const std::string& S) { return TextUtil::Trim(S).empty(); };
  // Server, port and SID are checked only for TCP/IP, the alias only for OCI, and the SSH fields
  // only with UseSSH. Neither the SSH password nor the key file is ever required.
  if (Blank(F.Username)) return {"Please input Username", TLogonField::lfUsername};
  if (Blank(F.Password)) return {"Please input Password", TLogonField::lfPassword};
  if (F.IsTcpIp()) {
    if (Blank(F.Server)) return {"Please input Server IP", TLogonField::lfServer};
    if (Blank(F.Port)) return {"Please input Port", TLogonField::lfPort};
    if (!ValidPort(TextUtil::Trim(F.Port))) return {"Port must be a number from 1 to 65535", TLogonField::lfPort};
    if (Blank(F.Database)) return {"Please input Database", TLogonField::lfDatabase};
  } else if (Blank(F.Alias)) {
    return {"Please select or input Database", TLogonField::lfAlias};
  }
  if (F.UseSSH) {
    if (Blank(F.SSHHost)) return {"Please input SSH Host", TLogonField::lfSSHHost};
    if (!ValidPort(TextUtil::Trim(F.SSHPort))) return {"SSH Port must be a number from 1 to 65535", TLogonField::lfSSHPort};
    if (Blank(F.SSHUser)) return {"Please input SSH Username", TLogonField::lfSSHUser};
  }
  return {};
}

std::string TOracleLogonFormLogic::InitialLogonName(const TDBLogonOption& Option, const TStringList& Names,
                                                    const std::string& Role) {
  // With no saved logons nothing is preselected. Otherwise the last name for Role is used only if
  // Names still lists it, else the first entry.
  if (Names.Count() == 0) return "";
  const std::string Last = Option.ReadLastLogonName(Role);
  return Names.IndexOf(Last) >= 0 ? Last : Names.Strings(0);
}

std::string TOracleLogonFormLogic::OpenConnection(TDBLogonOption& Option, TConnection& Connection,
                                                  TSSHConnection* Tunnel) {
  const std::string Name = PrepareConnection(Option, Connection, Tunnel);
  OpenPrepared(Option.UseSSH, Connection, Tunnel);
  return Name;
}

std::string TOracleLogonFormLogic::PrepareConnection(TDBLogonOption& Option, TConnection& Connection,
                                                     TSSHConnection* Tunnel) {
  // Closing both first makes sure a reused connection or tunnel is reconfigured from a stopped
  // state.
  if (Connection.Connected()) Connection.Close();
  if (Tunnel) Tunnel->Disconnect();
  Option.ApplyToConnectionWithSSH(Connection, Tunnel);
  // The name is taken right after applying the option, before OpenPrepared starts the tunnel and
  // the connection target changes.
  return Option.LogonName(Connection);
}

void TOracleLogonFormLogic::OpenPrepared(bool UseSSH, TConnection& Connection, TSSHConnection* Tunnel) {
  // Without a Tunnel object, UseSSH has no effect and the connection opens directly.
  if (UseSSH && Tunnel) ConnectTunnelFor(Connection, *Tunnel);
  try {
    Connection.Open();
  } catch (...) {
    if (Tunnel) Tunnel->Disconnect();
    throw;
  }
}

void TOracleLogonFormLogic::RememberLogon(TDBLogonOption& Option, const std::string& Name, const std::string& Role) {
  // The logon is saved before its name is marked as last used. The log line comes from Describe,
  // which holds no password.
  Option.SaveToRegistry(Name);
  Option.WriteLastLogonName(Name, Role);
  TLog::Global().Info(Option.Describe());
}

std::string TOracleLogonFormLogic::FailureText(const std::string& Message, const std::string& Protocol) {
  return LogonErrorWithClientHint(Message, Protocol);
}
