/*
 * Opens one database connection through a TDBLogonOption by three routes: a session's logon
 * section, command-line keys, or the logon dialog. The session and command-line routes close any
 * open connection and tunnel, copy the option into both, and then open. Only the session route
 * starts the SSH tunnel, rewriting the server text to point at the tunnel's local end.
 * EnsureConnected probes the connection and reopens it, and TDBFacade forwards to whatever logon
 * its factory function returns.
 */
#include "logon/DBLogon.h"

#include "db/Connection.h"
#include "db/oracle/OracleProvider.h"
#include "log/Log.h"
#include "logon/DBLogonOption.h"
#include "logon/SSHConnection.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace {

// The host put into the rewritten server text, so the connection reaches the tunnel's local port.
constexpr const char* TUNNEL_HOST = "127.0.0.1";

// Where the tunnel of a connection forwards to. Raises when the server text names no single host
// and port: the tunnel would have nothing to reach, and the text nothing to point at its local end.
TOracleAddress TunnelAddress(const TConnection& C) {
  TConnectParams Params;
  Params.Server = C.Server();
  Params.Port = C.Port();
  Params.Database = C.Database();
  TOracleAddress A = ParseOracleAddress(Params);
  // Rebuilding the text at the tunnel host tests the parse: an empty result means there is no
  // single host and port, and this is found before any tunnel starts.
  if (OracleServerTextAt(A, TUNNEL_HOST, A.Port).empty())
    throw Exception("Can not use SSH tunneling with the server text \"" + C.Server() +
                    "\": it names no single host and port to forward to (a TNS alias is not resolved here). "
                    "Use host:port:SID, host:port/service or a connect descriptor with one address.");
  return A;
}

// Logs what the connection's Open did differently from what it was asked.
void LogOpenNote(const TConnection& C) {
  if (const std::string Note = C.OpenNote(); !Note.empty()) TLog::Global().Warn(Note);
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
    // The replaced dialog is destroyed by the move above; the new one gets pointers to the tunnel
    // and the option that this logon owns.
    FLogonForm->SetTunnel(FTunnel.get());
    FLogonForm->SetLogonOption(FLogonOption.get());
  }
}

void ConnectTunnelFor(TConnection& Connection, TSSHConnection& Tunnel) {
  const TOracleAddress Address = TunnelAddress(Connection);
  Tunnel.DestPort = Address.Port;
  // LocalPort is read only after Connect, so the server text and port point at the port the
  // started tunnel reports.
  Tunnel.Connect();
  Connection.SetServer(OracleServerTextAt(Address, TUNNEL_HOST, Tunnel.LocalPort));
  Connection.SetPort(Tunnel.LocalPort);
}

TDBLogon::~TDBLogon() {
  // Either call may raise; the error is logged so that the destructor does not throw.
  try {
    FTunnel->Disconnect();
    FConnection->Close();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TDBLogon.Destroy: ") + E.what());
  }
  // The dialog goes first, before the tunnel and the option it holds pointers to.
  FLogonForm.reset();
  FLogonOption.reset();
  FTunnel.reset();
  FConnection.reset();
}

std::string TDBLogon::ConnectionName() const {
  return FConnection->Database().empty() ? FConnection->Server() : FConnection->Database();
}

bool TDBLogon::LogonFromIni(const std::string& FileName, const std::string& Section) {
  return LogonFromIni(TMyIniFile::Load(FileName), Section);
}

bool TDBLogon::LogonFromIni(const TMyIniFile& Session, const std::string& Section) {
  TLog::Global().Debug("TDBLogon.LogonFromIni, " + Session.FileName() + " [" + Section + "]");
  FLogonOption->Load(Session, Section);
  // A session saved without its password ("Save Password" off) takes it from the environment.
  FLogonOption->TakePasswordFromEnvironment();
  TLog::Global().Debug("TDBLogon.LogonFromIni, " + FLogonOption->Describe());
  // The old session and tunnel end before the loaded settings are copied into the connection and
  // the tunnel.
  if (FConnection->Connected()) FConnection->Close();
  FTunnel->Disconnect();
  FLogonOption->ApplyToConnectionWithSSH(*FConnection, FTunnel.get());
  // The tunnel starts only after ApplyToConnectionWithSSH has set its settings and the server text
  // that ConnectTunnelFor reads.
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
  LogOpenNote(*FConnection);
  bool Open = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return Open;
}

bool TDBLogon::LogonFromCmdLine(const TStringList& Params) {
  FLogonOption->LoadFromCmdLine(Params);
  TLog::Global().Debug("TDBLogon.LogonFromCmdLine, " + FLogonOption->Describe());
  if (FConnection->Connected()) FConnection->Close();
  FTunnel->Disconnect();
  // Unlike the session route, ConnectTunnelFor is not called here, so the connection opens at the
  // server text as applied even when UseSSH is set.
  FLogonOption->ApplyToConnectionWithSSH(*FConnection, FTunnel.get());
  try {
    FConnection->Open();
  } catch (const std::exception& E) {
    throw Exception("Can not via cmd login database " + ConnectionName() + ". " + E.what());
  }
  LogOpenNote(*FConnection);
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
  // The dialog connects and reports its own errors; the result is read from the connection
  // afterwards.
  FLogonForm->ShowModal();
  bool Open = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return Open;
}

void TDBLogon::Logoff() {
  // Settled first, so that an abandoned connect is over before the tunnel under it is
  // disconnected.
  if (FLogonForm) FLogonForm->Settle();
  FConnection->Close();
  FTunnel->Disconnect();
}

bool TDBLogon::EnsureConnected() {
  bool Usable = false;
  // With a test statement, a connection counts as usable only if the statement runs; a failure is
  // logged at debug level only and leads to the reopen below.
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
    // A connection that reports itself open but failed the test is closed before it is reopened.
    if (FConnection->Connected()) FConnection->Close();
    FConnection->Open();
    LogOpenNote(*FConnection);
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
  // Logs off first so the dialog starts from a closed connection and tunnel; answers false when
  // the factory gives no logon.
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
