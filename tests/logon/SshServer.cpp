#include "logon/SshServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::WriteFile;

namespace {

constexpr const char* SSHD = "/usr/sbin/sshd";
constexpr int START_WAIT_MS = 10000;

bool CanConnect(int Port) {
  int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool Ok = ::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0;
  ::close(S);
  return Ok;
}

}  // namespace

int FreeLoopbackPort() {
  int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A));
  socklen_t L = sizeof(A);
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L);
  ::close(S);
  return ntohs(A.sin_port);
}

TSshServer::TSshServer() {
  if (access(SSHD, X_OK) != 0) {
    FSkipReason = "sshd is not installed";
    return;
  }
  passwd* Pw = getpwuid(getuid());
  FUser = Pw ? Pw->pw_name : "root";
  // sshd started by root wants its privilege separation folder.
  if (getuid() == 0) {
    std::error_code Ec;
    std::filesystem::create_directories("/run/sshd", Ec);
  }
  for (const char* K : {"host_key", "user_key"}) {
    auto R = RunProgram("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", FDir.File(K)});
    if (R.ExitCode != 0) {
      FSkipReason = "ssh-keygen failed: " + R.Stderr;
      return;
    }
  }
  WriteFile(FDir.File("authorized_keys"), ReadFile(FDir.File("user_key.pub")));
  chmod(FDir.File("authorized_keys").c_str(), 0600);
  FPort = FreeLoopbackPort();
  const std::string Config = "Port " + std::to_string(FPort) + "\nListenAddress 127.0.0.1\nHostKey " +
                             FDir.File("host_key") + "\nPidFile none\nAuthorizedKeysFile " + FDir.File("authorized_keys") +
                             "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication yes\nAllowTcpForwarding yes\nPermitRootLogin prohibit-password\n"
                             "LogLevel ERROR\n";
  WriteFile(FDir.File("sshd_config"), Config);
  FServer = std::make_unique<TChildProcess>(SSHD, std::vector<std::string>{"-D", "-f", FDir.File("sshd_config"), "-E",
                                                                           FDir.File("sshd.log")});
  auto Start = std::chrono::steady_clock::now();
  while (!CanConnect(FPort)) {
    if (FServer->TryWait()) {
      FServer.reset();
      std::string Log;
      try { Log = ReadFile(FDir.File("sshd.log")); } catch (...) {}
      FSkipReason = "sshd did not start: " + Log;
      return;
    }
    if (std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(START_WAIT_MS)) {
      FSkipReason = "sshd did not listen in time";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TSshServer::~TSshServer() {
  if (FServer) {
    FServer->Kill(SIGTERM);
    FServer->Wait();
  }
}

std::string TSshServer::HostPublicKey() const {
  std::string K = ReadFile(FDir.File("host_key.pub"));
  while (!K.empty() && (K.back() == '\n' || K.back() == '\r')) K.pop_back();
  return K;
}

struct TEchoServer::TImpl {
  std::atomic<bool> Stop{false};
  std::thread Worker;
};

TEchoServer::TEchoServer() : FImpl(new TImpl) {
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof(A));
  socklen_t L = sizeof(A);
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &L);
  FPort = ntohs(A.sin_port);
  ::listen(FListen, 8);
  FImpl->Worker = std::thread([this] {
    std::vector<char> Buf(16384);
    while (!FImpl->Stop) {
      pollfd P{FListen, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0) continue;
      int C = ::accept(FListen, nullptr, nullptr);
      if (C < 0) continue;
      std::thread([C] {
        std::vector<char> B(16384);
        for (;;) {
          ssize_t N = ::recv(C, B.data(), B.size(), 0);
          if (N <= 0) break;
          ssize_t Off = 0;
          while (Off < N) {
            ssize_t W = ::send(C, B.data() + Off, N - Off, MSG_NOSIGNAL);
            if (W <= 0) break;
            Off += W;
          }
        }
        ::close(C);
      }).detach();
    }
  });
}

TEchoServer::~TEchoServer() {
  FImpl->Stop = true;
  FImpl->Worker.join();
  ::close(FListen);
  delete FImpl;
}
