#pragma once
// A loopback listener that takes connections (the kernel completes them from its backlog) and never
// answers: a server that accepts the TCP connection and then stays silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

class TSilentListener {
public:
  TSilentListener() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || ::listen(FSocket, BACKLOG) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
      if (FSocket >= 0) ::close(FSocket);
      throw std::runtime_error("no loopback listener");
    }
    FPort = ntohs(A.sin_port);
  }
  ~TSilentListener() { ::close(FSocket); }
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  int Port() const { return FPort; }

private:
  static constexpr int BACKLOG = 8;
  int FSocket = -1;
  int FPort = 0;
};
