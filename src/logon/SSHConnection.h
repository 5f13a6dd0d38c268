#pragma once
// An SSH tunnel to the database server: a listening socket on 127.0.0.1 whose connections are
// forwarded, each through a direct-tcpip channel of one SSH session, to DestPort on the SSH host.
// The forwarding runs on a worker thread of its own that alone uses the SSH session once it is
// connected.
//
// Host keys: known keys live in the file "ssh_known_hosts" of the per-user application folder
// (owner-only). An unknown key is accepted only when the host-key confirmer (set by the GUI) says
// so; without one (headless runs) it is refused. A key that differs from the known one is refused.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "text/Object.h"

//! Asks the user whether to trust an unknown host key; Question is the full question text.
using TSSHHostKeyConfirmer = std::function<bool(const std::string& Question)>;
//! Installs the process-wide confirmer (the GUI's OK/Cancel question); empty refuses unknown keys.
void SetSSHHostKeyConfirmer(TSSHHostKeyConfirmer Confirmer);

class TSSHConnection : public TObject {
public:
  static constexpr int FIRST_LOCAL_PORT = 4217;
  static constexpr int LOCAL_PORT_TRIES = 20;
  static constexpr int TIMEOUT_SECONDS = 15;

  std::string Host;
  int Port = 22;
  std::string User;
  //! "Password", or "PublicKey" to authenticate with the private key file KeyFile.
  std::string AuthKind = "Password";
  std::string Password;
  std::string KeyFile;
  //! Starts at 4217; a port found taken stays skipped for the life of the object.
  int LocalPort = FIRST_LOCAL_PORT;
  int DestPort = 0;

  TSSHConnection();
  ~TSSHConnection() override;
  TSSHConnection(const TSSHConnection&) = delete;
  TSSHConnection& operator=(const TSSHConnection&) = delete;

  //! Opens the SSH session (host key checked, user authenticated), binds the first free local port
  //! from LocalPort and starts forwarding. Raises Exception with the reason on failure; a private
  //! key file that others may access is refused before any connection is made.
  void Connect();
  //! Stops forwarding, closes every channel and the session. Safe to call when not connected.
  void Disconnect();
  bool Active() const { return FActive; }

  //! File of the known host keys: AppFolder() + "ssh_known_hosts".
  static std::string KnownHostsFile();
  //! Raises Exception naming KeyFile and its mode when its group or others have any access to it
  //! (the rule of the usual SSH clients); a file that cannot be examined is left to the key import.
  static void CheckKeyFileMode(const std::string& KeyFile);

private:
  struct TImpl;
  void CheckHostKey();
  void BindLocalPort();
  void ForwardLoop();

  std::unique_ptr<TImpl> FImpl;
  std::atomic<bool> FStop{false};
  std::thread FWorker;
  bool FActive = false;
};
