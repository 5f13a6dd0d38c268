#pragma once
// A throw-away OpenSSH server on 127.0.0.1 for tunnel tests: its own host key, one user key of the
// current user, a non-privileged port, everything in a temporary folder. Stopped (by its process id)
// when the object goes away.
#include <memory>
#include <string>

#include "platform/Process.h"
#include "support/TestSupport.h"

class TSshServer {
public:
  TSshServer();
  ~TSshServer();
  TSshServer(const TSshServer&) = delete;
  TSshServer& operator=(const TSshServer&) = delete;

  //! Empty when the server runs; otherwise why it could not be started (the test is skipped).
  const std::string& SkipReason() const { return FSkipReason; }
  int Port() const { return FPort; }
  std::string User() const { return FUser; }
  //! Private key file of the user key the server accepts.
  std::string UserKeyFile() const { return FDir.File("user_key"); }
  //! The server's public host key line ("ssh-ed25519 AAAA...").
  std::string HostPublicKey() const;

private:
  TestSupport::TTempDir FDir;
  std::string FSkipReason;
  std::string FUser;
  int FPort = 0;
  std::unique_ptr<TChildProcess> FServer;
};

//! A free TCP port on 127.0.0.1 at the moment of the call.
int FreeLoopbackPort();

//! Echo server on 127.0.0.1 that answers every connection with what it receives, on a thread.
class TEchoServer {
public:
  TEchoServer();
  ~TEchoServer();
  int Port() const { return FPort; }

private:
  int FListen = -1;
  int FPort = 0;
  struct TImpl;
  TImpl* FImpl;
};
