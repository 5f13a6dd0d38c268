#include "logon/PasswordCipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AppSettings.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

constexpr size_t DES_BLOCK = 8;

// Code points of a UTF-8 text; an invalid byte stands for itself.
std::vector<uint32_t> DecodeUtf8(const std::string& S) {
  std::vector<uint32_t> Out;
  Out.reserve(S.size());
  size_t I = 0;
  while (I < S.size()) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    int Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
    if (Len == 0 || I + Len > S.size()) {
      Out.push_back(C);
      ++I;
      continue;
    }
    uint32_t Cp = Len == 1 ? C : Len == 2 ? (C & 0x1F) : Len == 3 ? (C & 0x0F) : (C & 0x07);
    bool Ok = true;
    for (int K = 1; K < Len; ++K) {
      unsigned char Cc = static_cast<unsigned char>(S[I + K]);
      if ((Cc & 0xC0) != 0x80) { Ok = false; break; }
      Cp = (Cp << 6) | (Cc & 0x3F);
    }
    if (!Ok) {
      Out.push_back(C);
      ++I;
      continue;
    }
    Out.push_back(Cp);
    I += Len;
  }
  return Out;
}

// Single DES lives in OpenSSL's legacy provider. It is loaded into a library context of our own so
// that the rest of the process keeps OpenSSL's default algorithm set.
class TDesProvider {
public:
  static TDesProvider& Instance() {
    static TDesProvider P;
    return P;
  }
  EVP_CIPHER* Cipher() const { return FCipher; }

private:
  TDesProvider() {
    FCtx = OSSL_LIB_CTX_new();
    if (FCtx) {
      FLegacy = OSSL_PROVIDER_load(FCtx, "legacy");
      FDefault = OSSL_PROVIDER_load(FCtx, "default");
      FCipher = EVP_CIPHER_fetch(FCtx, "DES-ECB", nullptr);
    }
  }
  ~TDesProvider() {
    EVP_CIPHER_free(FCipher);
    if (FDefault) OSSL_PROVIDER_unload(FDefault);
    if (FLegacy) OSSL_PROVIDER_unload(FLegacy);
    OSSL_LIB_CTX_free(FCtx);
  }
  OSSL_LIB_CTX* FCtx = nullptr;
  OSSL_PROVIDER* FLegacy = nullptr;
  OSSL_PROVIDER* FDefault = nullptr;
  EVP_CIPHER* FCipher = nullptr;
};

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* C) const { EVP_CIPHER_CTX_free(C); }
};

// The DES key: the first 8 characters of the upper-case hex MD5 digest of the pass phrase, the
// digest taken over as many bytes of its UTF-16LE form as it has characters.
std::array<unsigned char, DES_BLOCK> MakeKey(const std::string& PassPhrase) {
  std::vector<unsigned char> Utf16;
  for (uint32_t Cp : DecodeUtf8(PassPhrase)) {
    auto Push = [&](uint32_t U) {
      Utf16.push_back(static_cast<unsigned char>(U & 0xFF));
      Utf16.push_back(static_cast<unsigned char>((U >> 8) & 0xFF));
    };
    if (Cp >= 0x10000) {
      Cp -= 0x10000;
      Push(0xD800 + (Cp >> 10));
      Push(0xDC00 + (Cp & 0x3FF));
    } else {
      Push(Cp);
    }
  }
  size_t N = Utf16.size() / 2;  // characters (UTF-16 code units)
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int DigestLen = 0;
  if (!EVP_Digest(Utf16.data(), N, Digest, &DigestLen, EVP_md5(), nullptr))
    throw Exception("Error: MD5 digest of the pass phrase failed.");
  static const char HEX[] = "0123456789ABCDEF";
  std::array<unsigned char, DES_BLOCK> Key{};
  for (size_t I = 0; I < DES_BLOCK; ++I) {
    unsigned char B = Digest[I / 2];
    Key[I] = static_cast<unsigned char>(HEX[(I % 2 == 0) ? (B >> 4) : (B & 0x0F)]);
  }
  return Key;
}

std::vector<unsigned char> RunDes(const std::vector<unsigned char>& In, const std::string& PassPhrase, bool Encrypt) {
  EVP_CIPHER* Cipher = TDesProvider::Instance().Cipher();
  if (!Cipher) throw Exception("Error: single DES is not available (OpenSSL legacy provider missing).");
  auto Key = MakeKey(PassPhrase);
  std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree> Ctx(EVP_CIPHER_CTX_new());
  if (!Ctx || !EVP_CipherInit_ex2(Ctx.get(), Cipher, Key.data(), nullptr, Encrypt ? 1 : 0, nullptr))
    throw Exception("Error: DES initialisation failed.");
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  std::vector<unsigned char> Out(In.size() + DES_BLOCK);
  int Len = 0, Final = 0;
  if (!EVP_CipherUpdate(Ctx.get(), Out.data(), &Len, In.data(), static_cast<int>(In.size())) ||
      !EVP_CipherFinal_ex(Ctx.get(), Out.data() + Len, &Final))
    throw Exception("Error: DES operation failed.");
  Out.resize(static_cast<size_t>(Len + Final));
  return Out;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

std::string EncryptPassword(const std::string& Plain, const std::string& PassPhrase) {
  if (Plain.empty()) return "";
  std::vector<uint32_t> Chars = DecodeUtf8(Plain);
  if (Chars.back() == 0) throw Exception("Error: the last char is NULL char.");
  std::vector<unsigned char> Bytes;
  Bytes.reserve(Chars.size() + DES_BLOCK);
  for (uint32_t Cp : Chars) {
    if (Cp > 0xFF)
      throw EConvertError("Error: the password holds a character that can not be stored (only codes up to 255).");
    Bytes.push_back(static_cast<unsigned char>(Cp));
  }
  while (Bytes.size() % DES_BLOCK != 0) Bytes.push_back(0);
  std::vector<unsigned char> Enc = RunDes(Bytes, PassPhrase, true);
  static const char HEX[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Enc.size() * 2);
  for (unsigned char B : Enc) {
    Out += HEX[B >> 4];
    Out += HEX[B & 0x0F];
  }
  return Out;
}

std::string DecryptPassword(const std::string& Hex, const std::string& PassPhrase) {
  std::vector<unsigned char> Bytes;
  Bytes.reserve(Hex.size() / 2);
  for (size_t I = 0; I < Hex.size(); I += 2) {
    int Hi = HexValue(Hex[I]);
    if (Hi < 0) throw EConvertError("Error: not a Hex String");
    if (I + 1 >= Hex.size()) break;  // a last unpaired digit is ignored
    int Lo = HexValue(Hex[I + 1]);
    if (Lo < 0) throw EConvertError("Error: not a Hex String");
    Bytes.push_back(static_cast<unsigned char>(Hi * 16 + Lo));
  }
  Bytes.resize(Bytes.size() - Bytes.size() % DES_BLOCK);
  if (Bytes.empty()) return "";
  std::vector<unsigned char> Dec = RunDes(Bytes, PassPhrase, false);
  while (!Dec.empty() && Dec.back() == 0) Dec.pop_back();
  std::string Out;
  Out.reserve(Dec.size());
  for (unsigned char B : Dec) TextUtil::AppendUtf8(Out, B);
  return Out;
}

std::string PasswordPassPhrase() { return TAppSettings::PassPhrase(); }

std::string EncryptPassword(const std::string& Plain) { return EncryptPassword(Plain, PasswordPassPhrase()); }

std::string DecryptPassword(const std::string& Hex) { return DecryptPassword(Hex, PasswordPassPhrase()); }
