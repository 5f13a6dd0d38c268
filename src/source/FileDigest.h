#pragma once
// The SHA-256 of a file's bytes, taken by a pass that reads the file whole anyway (private to source/
// and its tests). A load history knows a file by its content: the reader's survey of a file holds a
// TFileDigestScope while it runs, and the pass of the survey that reads the file from its first byte
// to its last leaves the digest there, so that it costs no read of its own.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

//! An incremental SHA-256 (OpenSSL's libcrypto); its context is freed with it.
class TSha256 {
public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Add(const void* Data, size_t Size);
  //! The digest of the bytes added, as 64 lower-case hexadecimal digits; nothing can be added after.
  std::string HexDigest();
  //! The digest of Bytes in one call.
  static std::string Of(std::string_view Bytes);

private:
  struct TContext;
  std::unique_ptr<TContext> FContext;
};

//! While one lives on a thread, every reading of its file by TXmlFileDecoder started on that thread
//! takes the SHA-256 of the bytes it reads; the first that reads to the end of the file leaves its
//! digest here. Scopes do not nest: an inner one stands for its file until it ends.
class TFileDigestScope {
public:
  explicit TFileDigestScope(std::string FileName);
  ~TFileDigestScope();
  TFileDigestScope(const TFileDigestScope&) = delete;
  TFileDigestScope& operator=(const TFileDigestScope&) = delete;

  //! The digest of the whole file (64 hexadecimal digits), empty until a reading reached its end.
  const std::string& Hex() const { return FHex; }

  //! The scope of FileName active on this thread, or none.
  static TFileDigestScope* Active(const std::string& FileName);
  //! A reading of the file from its first byte reached its end with this digest; the first one is kept.
  void Done(std::string Hex);

private:
  std::string FFileName;
  std::string FHex;
  TFileDigestScope* FOuter = nullptr;
};
