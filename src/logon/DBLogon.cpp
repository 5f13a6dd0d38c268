#include "logon/DBLogon.h"

#include "db/Connection.h"
#include "log/Log.h"
#include "logon/DBLogonOption.h"
#include "logon/SSHConnection.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

constexpr int DEFAULT_ORACLE_PORT = 1521;
constexpr const char* TUNNEL_HOST = "127.0.0.1";

// Port of a "host:port:SID" server text, else the connection's own port, else Oracle's default.
int ServerTextPort(const TConnection& C) {
  if (C.Port() > 0) return C.Port();
  std::vector<std::string> Parts = TextUtil::Split(C.Server(), ":");
  if (Parts.size() >= 3) return TextUtil::StrToIntDef(Parts[1], DEFAULT_ORACLE_PORT);
  return DEFAULT_ORACLE_PORT;
}

// The server text with its host replaced by the tunnel's local end.
std::string TunnelServerText(const std::string& Server, int LocalPort) {
  std::vector<std::string> Parts = TextUtil::Split(Server, ":");
  if (Parts.size() >= 3) {
    Parts[0] = TUNNEL_HOST;
    Parts[1] = std::to_string(LocalPort);
    return TextUtil::Join(Parts, ":");
  }
  return TUNNEL_HOST;
}

}  // namespace

TDBLogon::TDBLogon(std::string DBTypeKey, std::unique_ptr<TConnection> Connection,
                   std::unique_ptr<TDBLogonOption> LogonOption, std::unique_ptr<ILogonDialog> LogonForm)
    : FDBTypeKey(std::move(DBTypeKey)),
      FConnection(std::move(Connection)),
      FLogonOption(std::move(LogonOption)),
      FTunnel(std::make_unique<TSSHConnection>()) {
  if (!FConnection || !FLogonOption) throw Exception("TDBLogon needs a connection and a logon option.");
  FConnection->SetLoginPrompt(false);
  SetLogonForm(std::move(LogonForm));
  FLogonOption->AttachConnection(*FConnection);
}

void TDBLogon::SetLogonForm(std::unique_ptr<ILogonDialog> LogonForm) {
  FLogonForm = std::move(LogonForm);
  if (FLogonForm) {
    FLogonForm->SetTunnel(FTunnel.get());
    FLogonForm->SetLogonOption(FLogonOption.get());
  }
}

void ConnectTunnelFor(TConnection& Connection, TSSHConnection& Tunnel) {
  Tunnel.DestPort = ServerTextPort(Connection);
  Tunnel.Connect();
  Connection.SetServer(TunnelServerText(Connection.Server(), Tunnel.LocalPort));
  Connection.SetPort(Tunnel.LocalPort);
}

TDBLogon::~TDBLogon() {
  try {
    FTunnel->Disconnect();
    FConnection->Close();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TDBLogon.Destroy: ") + E.what());
  }
  FLogonForm.reset();
  FLogonOption.reset();
  FTunnel.reset();
  FConnection.reset();
}

std::string TDBLogon::ConnectionName() const {
  return FConnection->Database().empty() ? FConnection->Server() : FConnection->Database();
}

bool TDBLogon::LogonFromIni(const std::string& FileName, const std::string& Section) {
  TLog::Global().Debug("TDBLogon.LogonFromIni, " + FileName + " [" + Section + "]");
  FLogonOption->LoadFromIni(FileName, Section);
  TLog::Global().Debug("TDBLogon.LogonFromIni, " + FLogonOption->Describe());
  if (FConnection->Connected()) FConnection->Close();
  FTunnel->Disconnect();
  FLogonOption->ApplyToConnectionWithSSH(*FConnection, FTunnel.get());
  if (FLogonOption->UseSSH) {
    try {
      ConnectTunnelFor(*FConnection, *FTunnel);
    } catch (const std::exception& E) {
      throw Exception("Can not via ini login database " + ConnectionName() + ". At SSH connect: " + E.what());
    }
  }
  try {
    FConnection->Open();
  } catch (const std::exception& E) {
    FTunnel->Disconnect();
    throw Exception("Can not via ini login database " + ConnectionName() + ". " + E.what());
  }
  bool Open = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return Open;
}

bool TDBLogon::LogonFromCmdLine(const TStringList& Params) {
  FLogonOption->LoadFromCmdLine(Params);
  TLog::Global().Debug("TDBLogon.LogonFromCmdLine, " + FLogonOption->Describe());
  if (FConnection->Connected()) FConnection->Close();
  FTunnel->Disconnect();
  FLogonOption->ApplyToConnectionWithSSH(*FConnection, FTunnel.get());
  try {
    FConnection->Open();
  } catch (const std::exception& E) {
    throw Exception("Can not via cmd login database " + ConnectionName() + ". " + E.what());
  }
  bool Open = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return Open;
}

bool TDBLogon::LogonFromCmdLine(const std::vector<std::string>& Args) {
  TStringList L;
  for (const auto& A : Args) L.Add(A);
  return LogonFromCmdLine(L);
}

bool TDBLogon::LogonWithDialog() {
  if (!FLogonForm) return false;
  FLogonForm->SetConnection(FConnection.get());
  FLogonForm->SetUseMode(TFormUseMode::fumSingleLogon);
  FLogonForm->ShowModal();
  bool Open = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return Open;
}

void TDBLogon::Logoff() {
  FConnection->Close();
  FTunnel->Disconnect();
}

bool TDBLogon::EnsureConnected() {
  bool Usable = false;
  if (!FTestStatement.empty()) {
    try {
      if (FConnection->Connected()) {
        FConnection->ExecSQL(FTestStatement);
        Usable = true;
      }
    } catch (const std::exception& E) {
      TLog::Global().Debug(std::string("TDBLogon.EnsureConnected, test statement failed: ") + E.what());
    }
  } else {
    Usable = FConnection->Connected();
  }
  if (Usable) return true;
  try {
    if (FConnection->Connected()) FConnection->Close();
    FConnection->Open();
  } catch (const std::exception& E) {
    if (FMessageSink) FMessageSink(E.what());
    else TLog::Global().Error(E.what());
  }
  return FConnection->Connected();
}

std::string TDBLogon::ServerText(const TConnection& Connection) const { return FLogonOption->LogonName(Connection); }

TDBLogon* TDBFacade::DBLogon() const { return FLogonOfFactory ? FLogonOfFactory() : nullptr; }

bool TDBFacade::Logon() {
  TDBLogon* L = DBLogon();
  if (!L) return false;
  L->Logoff();
  return L->LogonWithDialog();
}

bool TDBFacade::Logoff() {
  TDBLogon* L = DBLogon();
  if (!L) return true;
  L->Logoff();
  return !L->Connection().Connected();
}

bool TDBFacade::IsConnected() const {
  TDBLogon* L = DBLogon();
  return L && L->Connection().Connected();
}
