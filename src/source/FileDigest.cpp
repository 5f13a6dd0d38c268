#include "source/FileDigest.h"

#include <openssl/evp.h>

#include "text/Exception.h"

struct TSha256::TContext {
  struct TFree {
    void operator()(EVP_MD_CTX* C) const { EVP_MD_CTX_free(C); }
  };
  std::unique_ptr<EVP_MD_CTX, TFree> Ctx;
};

TSha256::TSha256() : FContext(std::make_unique<TContext>()) {
  FContext->Ctx.reset(EVP_MD_CTX_new());
  if (!FContext->Ctx || EVP_DigestInit_ex(FContext->Ctx.get(), EVP_sha256(), nullptr) != 1)
    throw Exception("SHA-256 is not available from the crypto library");
}

TSha256::~TSha256() = default;

void TSha256::Add(const void* Data, size_t Size) {
  if (Size > 0 && EVP_DigestUpdate(FContext->Ctx.get(), Data, Size) != 1)
    throw Exception("SHA-256 of the file's bytes failed");
}

std::string TSha256::HexDigest() {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  if (EVP_DigestFinal_ex(FContext->Ctx.get(), Digest, &Size) != 1) throw Exception("SHA-256 of the file's bytes failed");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(Size * 2);
  for (unsigned int I = 0; I < Size; ++I) {
    Text += HEX[Digest[I] >> 4];
    Text += HEX[Digest[I] & 0x0f];
  }
  return Text;
}

std::string TSha256::Of(std::string_view Bytes) {
  TSha256 Sha;
  Sha.Add(Bytes.data(), Bytes.size());
  return Sha.HexDigest();
}

namespace {
thread_local TFileDigestScope* ActiveScope = nullptr;
}  // namespace

TFileDigestScope::TFileDigestScope(std::string FileName) : FFileName(std::move(FileName)), FOuter(ActiveScope) {
  ActiveScope = this;
}

TFileDigestScope::~TFileDigestScope() { ActiveScope = FOuter; }

TFileDigestScope* TFileDigestScope::Active(const std::string& FileName) {
  return ActiveScope && ActiveScope->FFileName == FileName ? ActiveScope : nullptr;
}

void TFileDigestScope::Done(std::string Hex) {
  if (FHex.empty()) FHex = std::move(Hex);
}
