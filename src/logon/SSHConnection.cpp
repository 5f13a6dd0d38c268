#include "logon/SSHConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "log/Log.h"
#include "platform/AppFolders.h"
#include "platform/FileDescriptor.h"
#include "text/Exception.h"

namespace {

std::mutex GConfirmerLock;
TSSHHostKeyConfirmer GConfirmer;

TSSHHostKeyConfirmer Confirmer() {
  std::lock_guard<std::mutex> L(GConfirmerLock);
  return GConfirmer;
}

constexpr size_t FORWARD_BUFFER = 64 * 1024;
constexpr int POLL_IDLE_MS = 10;

// Owns one socket descriptor.
class TSocket {
public:
  TSocket() = default;
  explicit TSocket(int Fd) : FFd(Fd) {}
  int Fd() const { return FFd.Get(); }
  void Close() { FFd.Reset(); }

private:
  TFileDescriptor FFd;
};

struct TSessionFree {
  void operator()(ssh_session S) const {
    if (ssh_is_connected(S)) ssh_disconnect(S);
    ssh_free(S);
  }
};
struct TChannelFree {
  void operator()(ssh_channel C) const {
    if (ssh_channel_is_open(C)) ssh_channel_close(C);
    ssh_channel_free(C);
  }
};
struct TKeyFree {
  void operator()(ssh_key K) const { ssh_key_free(K); }
};
using TSessionPtr = std::unique_ptr<ssh_session_struct, TSessionFree>;
using TChannelPtr = std::unique_ptr<ssh_channel_struct, TChannelFree>;
using TKeyPtr = std::unique_ptr<ssh_key_struct, TKeyFree>;

// Bit count of a host key, for the question shown to the user.
int KeyBits(ssh_key Key) {
  switch (ssh_key_type(Key)) {
    case SSH_KEYTYPE_ED25519: return 256;
    case SSH_KEYTYPE_ECDSA_P256: return 256;
    case SSH_KEYTYPE_ECDSA_P384: return 384;
    case SSH_KEYTYPE_ECDSA_P521: return 521;
    case SSH_KEYTYPE_RSA: {
      // The public blob is string "ssh-rsa", mpint e, mpint n; the modulus gives the size.
      char* B64 = nullptr;
      if (ssh_pki_export_pubkey_base64(Key, &B64) != SSH_OK || !B64) return 0;
      std::string Text(B64);
      ssh_string_free_char(B64);
      std::vector<unsigned char> Blob(Text.size());
      int Decoded = EVP_DecodeBlock(Blob.data(), reinterpret_cast<const unsigned char*>(Text.data()),
                                    static_cast<int>(Text.size()));
      if (Decoded <= 0) return 0;
      const unsigned char* P = Blob.data();
      size_t Len = static_cast<size_t>(Decoded), Pos = 0;
      int Bits = 0;
      auto ReadLen = [&](uint32_t& L) {
        if (Pos + 4 > Len) return false;
        L = (uint32_t(P[Pos]) << 24) | (uint32_t(P[Pos + 1]) << 16) | (uint32_t(P[Pos + 2]) << 8) | P[Pos + 3];
        Pos += 4;
        return Pos + L <= Len;
      };
      uint32_t L = 0;
      if (ReadLen(L)) {
        Pos += L;
        if (ReadLen(L)) {
          Pos += L;
          if (ReadLen(L)) {
            const unsigned char* N = P + Pos;
            while (L > 0 && *N == 0) { ++N; --L; }
            if (L > 0) {
              int Top = 0;
              for (unsigned char B = *N; B; B >>= 1) ++Top;
              Bits = static_cast<int>((L - 1) * 8) + Top;
            }
          }
        }
      }
      return Bits;
    }
    default: return 0;
  }
}

}  // namespace

void SetSSHHostKeyConfirmer(TSSHHostKeyConfirmer C) {
  std::lock_guard<std::mutex> L(GConfirmerLock);
  GConfirmer = std::move(C);
}

struct TSSHConnection::TImpl {
  struct TForward {
    TSocket Client;
    TChannelPtr Channel;
    bool ClientEof = false;
    std::string ToClient;  // read from the channel, not yet taken by the client
  };
  TSessionPtr Session;
  TSocket Listener;
  std::vector<TForward> Forwards;
};

TSSHConnection::TSSHConnection() : FImpl(std::make_unique<TImpl>()) {}

TSSHConnection::~TSSHConnection() {
  try {
    Disconnect();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TSSHConnection.Destroy: ") + E.what());
  }
}

std::string TSSHConnection::KnownHostsFile() { return AppFolder() + "ssh_known_hosts"; }

void TSSHConnection::CheckKeyFileMode(const std::string& KeyFile) {
  struct stat St {};
  if (::stat(KeyFile.c_str(), &St) != 0) return;  // the import reports a missing file
  if ((St.st_mode & 077) == 0) return;
  char Mode[8];
  std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(St.st_mode & 07777));
  throw Exception("Permissions " + std::string(Mode) + " for the SSH private key file \"" + KeyFile +
                  "\" are too open: a private key must not be accessible by others. Make it readable by its owner "
                  "only (chmod 600).");
}

void TSSHConnection::Connect() {
  Disconnect();
  FStop = false;
  if (AuthKind == "PublicKey") CheckKeyFileMode(KeyFile);
  TSessionPtr S(ssh_new());
  if (!S) throw Exception("Can not create SSH session.");
  const std::string Store = KnownHostsFile();
  long Timeout = TIMEOUT_SECONDS;
  int P = Port;
  int ProcessConfig = 0;
  ssh_options_set(S.get(), SSH_OPTIONS_HOST, Host.c_str());
  ssh_options_set(S.get(), SSH_OPTIONS_PORT, &P);
  if (!User.empty()) ssh_options_set(S.get(), SSH_OPTIONS_USER, User.c_str());
  ssh_options_set(S.get(), SSH_OPTIONS_TIMEOUT, &Timeout);
  ssh_options_set(S.get(), SSH_OPTIONS_PROCESS_CONFIG, &ProcessConfig);
  ssh_options_set(S.get(), SSH_OPTIONS_KNOWNHOSTS, Store.c_str());
  ssh_options_set(S.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, Store.c_str());
  if (ssh_connect(S.get()) != SSH_OK)
    throw Exception("Can not connect to SSH server " + Host + ":" + std::to_string(Port) + ": " + ssh_get_error(S.get()));
  FImpl->Session = std::move(S);
  try {
    CheckHostKey();
    ssh_session Ss = FImpl->Session.get();
    int Rc = SSH_AUTH_DENIED;
    if (AuthKind == "PublicKey") {
      ssh_key Raw = nullptr;
      if (ssh_pki_import_privkey_file(KeyFile.c_str(), Password.empty() ? nullptr : Password.c_str(), nullptr,
                                      nullptr, &Raw) != SSH_OK)
        throw Exception("Can not read SSH private key file \"" + KeyFile + "\".");
      TKeyPtr Key(Raw);
      Rc = ssh_userauth_publickey(Ss, nullptr, Key.get());
    } else {
      Rc = ssh_userauth_password(Ss, nullptr, Password.c_str());
    }
    if (Rc != SSH_AUTH_SUCCESS)
      throw Exception("SSH authentication of user " + User + " failed: " + ssh_get_error(Ss));
    BindLocalPort();
  } catch (...) {
    FImpl->Listener.Close();
    FImpl->Session.reset();
    throw;
  }
  FActive = true;
  FWorker = std::thread([this] { ForwardLoop(); });
}

void TSSHConnection::CheckHostKey() {
  ssh_session S = FImpl->Session.get();
  ssh_known_hosts_e State = ssh_session_is_known_server(S);
  if (State == SSH_KNOWN_HOSTS_OK) return;
  if (State == SSH_KNOWN_HOSTS_CHANGED || State == SSH_KNOWN_HOSTS_OTHER)
    throw Exception("The host key of SSH server " + Host + " differs from the key stored for it in \"" +
                    KnownHostsFile() + "\"; the connection is refused.");
  if (State == SSH_KNOWN_HOSTS_ERROR) throw Exception(std::string("SSH host key check failed: ") + ssh_get_error(S));

  ssh_key Raw = nullptr;
  if (ssh_get_server_publickey(S, &Raw) != SSH_OK) throw Exception("SSH server sent no host key.");
  TKeyPtr Key(Raw);
  unsigned char* Hash = nullptr;
  size_t HashLen = 0;
  if (ssh_get_publickey_hash(Key.get(), SSH_PUBLICKEY_HASH_SHA256, &Hash, &HashLen) != 0)
    throw Exception("Can not compute the fingerprint of the SSH host key.");
  char* Fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, Hash, HashLen);
  std::string Fingerprint = Fp ? Fp : "";
  ssh_string_free_char(Fp);
  ssh_clean_pubkey_hash(&Hash);

  const std::string Question = "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                               Fingerprint + ".\r\n" + "Key length: " + std::to_string(KeyBits(Key.get())) + " bits.\r\n" +
                               "Are you sure you want to continue connecting?";
  TSSHHostKeyConfirmer Ask = Confirmer();
  if (!Ask)
    throw Exception("The host key of SSH server " + Host + " is unknown (fingerprint " + Fingerprint +
                    "); unknown keys are refused without a user to confirm them. Accept it once in the logon dialog.");
  if (!Ask(Question)) throw Exception("The host key of SSH server " + Host + " was not accepted.");
  const std::string Store = KnownHostsFile();
  // Created owner-only before the key goes in, so it is never readable by others.
  TFileDescriptor(::open(Store.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)).Reset();
  if (ssh_session_update_known_hosts(S) != SSH_OK)
    throw Exception("Can not store the SSH host key in \"" + Store + "\": " + ssh_get_error(S));
  ::chmod(Store.c_str(), 0600);
}

void TSSHConnection::BindLocalPort() {
  for (int Try = 0; Try < LOCAL_PORT_TRIES; ++Try) {
    TSocket Sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (Sock.Fd() < 0) break;
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(LocalPort));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(Sock.Fd(), reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0 && ::listen(Sock.Fd(), 16) == 0) {
      FImpl->Listener = std::move(Sock);
      return;
    }
    if (Try + 1 < LOCAL_PORT_TRIES) ++LocalPort;
  }
  throw Exception("Can not use SSH tunneling: bing listen port error.");
}

void TSSHConnection::ForwardLoop() {
  ssh_session S = FImpl->Session.get();
  auto& Fw = FImpl->Forwards;
  std::vector<char> Buf(FORWARD_BUFFER);
  while (!FStop) {
    std::vector<pollfd> Fds;
    Fds.push_back({FImpl->Listener.Fd(), POLLIN, 0});
    Fds.push_back({ssh_get_fd(S), POLLIN, 0});
    for (auto& F : Fw) {
      short Ev = static_cast<short>((F.ClientEof ? 0 : POLLIN) | (F.ToClient.empty() ? 0 : POLLOUT));
      Fds.push_back({Ev ? F.Client.Fd() : -1, Ev, 0});
    }
    ::poll(Fds.data(), Fds.size(), POLL_IDLE_MS);

    if (Fds[0].revents & POLLIN) {
      int C = ::accept4(FImpl->Listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (C >= 0) {
        TImpl::TForward F;
        F.Client = TSocket(C);
        F.Channel.reset(ssh_channel_new(S));
        if (F.Channel && ssh_channel_open_forward(F.Channel.get(), Host.c_str(), DestPort, "127.0.0.1", LocalPort) == SSH_OK) {
          Fw.push_back(std::move(F));
        } else {
          TLog::Global().Error("TSSHConnection: can not open the forward to port " + std::to_string(DestPort) + ": " +
                               ssh_get_error(S));
        }
      }
    }
    for (size_t I = 0; I < Fw.size(); ++I) {
      auto& F = Fw[I];
      bool Drop = false;
      short Rev = I + 2 < Fds.size() ? Fds[2 + I].revents : 0;
      // Client -> server.
      if (!F.ClientEof && (Rev & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t N = ::recv(F.Client.Fd(), Buf.data(), Buf.size(), 0);
        if (N > 0) {
          if (ssh_channel_write(F.Channel.get(), Buf.data(), static_cast<uint32_t>(N)) == SSH_ERROR) Drop = true;
          } else if (N == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
          F.ClientEof = true;
          ssh_channel_send_eof(F.Channel.get());
        }
      }
      // Server -> client: what the client could not take yet waits in ToClient, and the channel is
      // read again only when it is empty, so a slow client holds back its own channel only.
      if (!Drop && !F.ToClient.empty()) {
        ssize_t W = ::send(F.Client.Fd(), F.ToClient.data(), F.ToClient.size(), MSG_NOSIGNAL);
        if (W > 0) {
          F.ToClient.erase(0, static_cast<size_t>(W));
          } else if (W < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          Drop = true;
        }
      }
      while (!Drop && F.ToClient.empty()) {
        int N = ssh_channel_read_nonblocking(F.Channel.get(), Buf.data(), static_cast<uint32_t>(Buf.size()), 0);
        if (N > 0) {
            ssize_t W = ::send(F.Client.Fd(), Buf.data(), static_cast<size_t>(N), MSG_NOSIGNAL);
          if (W < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Drop = true;
            W = 0;
          }
          if (W < N) F.ToClient.assign(Buf.data() + W, static_cast<size_t>(N - W));
          continue;
        }
        if (N == SSH_ERROR || ssh_channel_is_eof(F.Channel.get()) || !ssh_channel_is_open(F.Channel.get())) {
          // The server side is done: close the client once everything has reached it.
          if (F.ToClient.empty()) Drop = true;
        }
        break;
      }
      if (Drop) F.Client.Close();
    }
    std::erase_if(Fw, [](const TImpl::TForward& F) { return F.Client.Fd() < 0; });
    if (!ssh_is_connected(S)) break;
  }
}

void TSSHConnection::Disconnect() {
  FStop = true;
  if (FWorker.joinable()) FWorker.join();
  FImpl->Forwards.clear();
  FImpl->Listener.Close();
  FImpl->Session.reset();
  FActive = false;
}
