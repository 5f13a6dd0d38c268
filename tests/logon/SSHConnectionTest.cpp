#include "logon/SSHConnection.h"

#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logon/SshServer.h"
#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

int ConnectLoopback(int Port) {
  int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0) {
    ::close(S);
    return -1;
  }
  return S;
}

// Sends Payload through the socket (on a thread of its own) and reads the same number of bytes back.
std::string EchoThrough(int Port, const std::string& Payload) {
  int S = ConnectLoopback(Port);
  if (S < 0) return "<no connection>";
  std::thread Sender([&] {
    size_t Sent = 0;
    while (Sent < Payload.size()) {
      ssize_t W = ::send(S, Payload.data() + Sent, Payload.size() - Sent, MSG_NOSIGNAL);
      if (W <= 0) break;
      Sent += static_cast<size_t>(W);
    }
  });
  timeval Tv{10, 0};
  setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof(Tv));
  std::string Back;
  std::vector<char> Buf(65536);
  while (Back.size() < Payload.size()) {
    ssize_t N = ::recv(S, Buf.data(), Buf.size(), 0);
    if (N <= 0) break;
    Back.append(Buf.data(), static_cast<size_t>(N));
  }
  Sender.join();
  ::close(S);
  return Back;
}

class SSHTunnel : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Server.SkipReason().empty()) GTEST_SKIP() << Server.SkipReason();
    std::filesystem::remove(TSSHConnection::KnownHostsFile());
    SetSSHHostKeyConfirmer(nullptr);
  }
  void TearDown() override { SetSSHHostKeyConfirmer(nullptr); }

  void Configure(TSSHConnection& T, int DestPort) {
    T.Host = "127.0.0.1";
    T.Port = Server.Port();
    T.User = Server.User();
    T.AuthKind = "PublicKey";
    T.KeyFile = Server.UserKeyFile();
    T.DestPort = DestPort;
  }

  TSshServer Server;
};

// A private key that others may read is refused before anything is sent, as the usual SSH clients
// refuse it; owner-only keys pass on to the connection (which fails here: nobody listens on port 1).
TEST(SSHKeyFile, KeyReadableByOthersIsRefusedNamingFileAndMode) {
  TestSupport::TTempDir Dir;
  const std::string Key = Dir.File("id_ed25519");
  TestSupport::WriteFile(Key, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  struct {
    unsigned Mode;
    bool Refused;
  } Cases[] = {{0644, true}, {0640, true}, {0604, true}, {0660, true}, {0610, true}, {0600, false}, {0400, false}};
  for (const auto& C : Cases) {
    ::chmod(Key.c_str(), C.Mode);
    char Text[8];
    std::snprintf(Text, sizeof Text, "%04o", C.Mode);
    SCOPED_TRACE(Text);
    TSSHConnection T;
    T.Host = "127.0.0.1";
    T.Port = 1;
    T.User = "nobody";
    T.AuthKind = "PublicKey";
    T.KeyFile = Key;
    T.DestPort = 1521;
    try {
      T.Connect();
      FAIL() << "nobody listens on port 1";
    } catch (const Exception& E) {
      const bool Refused = E.Message().find("Permissions " + std::string(Text) + " for the SSH private key file \"" +
                                            Key + "\" are too open") != std::string::npos;
      EXPECT_EQ(Refused, C.Refused) << E.Message();
    }
    EXPECT_FALSE(T.Active());
  }
}

TEST_F(SSHTunnel, UnknownHostKeyRefusedWithoutConfirmer) {
  TEchoServer Echo;
  TSSHConnection T;
  Configure(T, Echo.Port());
  try {
    T.Connect();
    FAIL() << "an unknown host key must be refused in a headless run";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("is unknown"), std::string::npos) << E.Message();
  }
  EXPECT_FALSE(T.Active());
  EXPECT_FALSE(std::filesystem::exists(TSSHConnection::KnownHostsFile()));
}

TEST_F(SSHTunnel, AcceptedKeyIsStoredAndTunnelCarriesData) {
  TEchoServer Echo;
  std::string Question;
  SetSSHHostKeyConfirmer([&](const std::string& Q) {
    Question = Q;
    return true;
  });
  {
    TSSHConnection T;
    Configure(T, Echo.Port());
    T.Connect();
    EXPECT_TRUE(T.Active());
  }
  EXPECT_EQ(Question.rfind("The authenticity of server can not be verified.\r\n"
                           "Fingerprint for the key received from server: SHA256:", 0),
            0u)
      << Question;
  EXPECT_NE(Question.find(".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?"), std::string::npos)
      << Question;
  struct stat St{};
  ASSERT_EQ(stat(TSSHConnection::KnownHostsFile().c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  // The stored key is known now: a headless connection needs no confirmation.
  SetSSHHostKeyConfirmer(nullptr);
  TSSHConnection T;
  Configure(T, Echo.Port());
  T.Connect();
  std::string Small = "hello through the tunnel";
  EXPECT_EQ(EchoThrough(T.LocalPort, Small), Small);
  std::string Big(1 << 20, '\0');
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I * 131 % 251);
  EXPECT_TRUE(EchoThrough(T.LocalPort, Big) == Big);
  // A second client over the same tunnel.
  EXPECT_EQ(EchoThrough(T.LocalPort, "again"), "again");
  T.Disconnect();
  EXPECT_FALSE(T.Active());
  EXPECT_LT(ConnectLoopback(T.LocalPort), 0);
}

TEST_F(SSHTunnel, ChangedHostKeyRefused) {
  TEchoServer Echo;
  // A different key already stored for this server.
  TestSupport::TTempDir Dir;
  auto R = TestSupport::RunProgram("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", Dir.File("other")});
  ASSERT_EQ(R.ExitCode, 0);
  std::string Other = ReadFile(Dir.File("other.pub"));
  WriteFile(TSSHConnection::KnownHostsFile(), "[127.0.0.1]:" + std::to_string(Server.Port()) + " " + Other);
  SetSSHHostKeyConfirmer([](const std::string&) { return true; });
  TSSHConnection T;
  Configure(T, Echo.Port());
  try {
    T.Connect();
    FAIL() << "a changed host key must be refused";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("differs"), std::string::npos) << E.Message();
  }
}

TEST_F(SSHTunnel, SecondTunnelTakesNextFreePortAndNoFreePortFails) {
  TEchoServer Echo;
  WriteFile(TSSHConnection::KnownHostsFile(), "[127.0.0.1]:" + std::to_string(Server.Port()) + " " + Server.HostPublicKey() + "\n");
  TSSHConnection A, B;
  Configure(A, Echo.Port());
  Configure(B, Echo.Port());
  A.Connect();
  B.Connect();
  // Other test processes may hold ports of the range at the same time, so only the order is certain
  // when the first tunnel got the first port.
  EXPECT_GE(A.LocalPort, TSSHConnection::FIRST_LOCAL_PORT);
  EXPECT_GE(B.LocalPort, TSSHConnection::FIRST_LOCAL_PORT);
  EXPECT_NE(B.LocalPort, A.LocalPort);
  if (A.LocalPort == TSSHConnection::FIRST_LOCAL_PORT) {
    EXPECT_GT(B.LocalPort, A.LocalPort);
  }
  EXPECT_EQ(EchoThrough(A.LocalPort, "a"), "a");
  EXPECT_EQ(EchoThrough(B.LocalPort, "b"), "b");

  // Twenty taken ports in a row: no tunnel.
  std::vector<int> Held;
  int Base = 0;
  for (int Try = 0; Try < 20 && Held.size() < 20; ++Try) {
    for (int S : Held) ::close(S);
    Held.clear();
    Base = 40000 + (::getpid() * 37 + Try * 101) % 20000;
    for (int P = Base; P < Base + 20; ++P) {
      int S = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in Ad{};
      Ad.sin_family = AF_INET;
      Ad.sin_port = htons(static_cast<uint16_t>(P));
      Ad.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(S, reinterpret_cast<sockaddr*>(&Ad), sizeof(Ad)) != 0 || ::listen(S, 1) != 0) {
        ::close(S);
        break;
      }
      Held.push_back(S);
    }
  }
  ASSERT_EQ(Held.size(), 20u);
  TSSHConnection C;
  Configure(C, Echo.Port());
  C.LocalPort = Base;
  try {
    C.Connect();
    FAIL() << "no free port must fail";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Can not use SSH tunneling: bing listen port error.");
  }
  for (int S : Held) ::close(S);
}

}  // namespace
