#pragma once
// Turns the bytes of an XML file into UTF-8 text for the parser. The byte-order mark decides first
// (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE); without one, the first bytes tell UTF-16/32 apart from 8-bit
// text, and the XML declaration's encoding names the 8-bit (or multi-byte) encoding. Anything that is
// not UTF-8 already is converted with iconv, so every encoding iconv knows can be read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"

//! A malloc'ed byte buffer; ownership can be handed to a parser that frees it with free().
class TMallocBuffer {
public:
  TMallocBuffer() = default;
  TMallocBuffer(char* Data, size_t Size) : FData(Data), FSize(Size) {}
  TMallocBuffer(TMallocBuffer&& Other) noexcept;
  TMallocBuffer& operator=(TMallocBuffer&& Other) noexcept;
  TMallocBuffer(const TMallocBuffer&) = delete;
  TMallocBuffer& operator=(const TMallocBuffer&) = delete;
  ~TMallocBuffer();

  char* Data() const { return FData; }
  size_t Size() const { return FSize; }
  std::string_view View() const { return {FData, FSize}; }
  //! Gives up ownership; the caller frees the data with free().
  char* Release();

private:
  char* FData = nullptr;
  size_t FSize = 0;
};

//! Encoding of an XML text found from its first bytes: "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE",
//! "UTF-32BE" or the name in the declaration; BomLength receives the length of the byte-order mark.
std::string DetectXmlEncoding(std::string_view Head, size_t& BomLength);

//! True when Name stands for UTF-8 or a subset of it (ASCII).
bool IsUtf8EncodingName(std::string_view Name);

//! Reads at most MaxBytes of FileName and answers them as UTF-8 without a byte-order mark. Raises
//! EInOutError when the file cannot be read, Exception when the encoding is unknown or the bytes are
//! not valid in it ("Invalid ... at byte N").
TMallocBuffer ReadXmlFileAsUtf8(const std::string& FileName, size_t MaxBytes = static_cast<size_t>(-1));

//! The same conversion for bytes already in memory; Name is used in messages.
TMallocBuffer XmlBytesToUtf8(TMallocBuffer Bytes, const std::string& Name, bool Truncated = false);

//! Reads an XML file piece by piece as UTF-8 without a byte-order mark: the same encoding rules as
//! ReadXmlFileAsUtf8, in constant memory. Used by the streaming parser.
class TXmlFileDecoder {
public:
  //! Opens FileName; raises EInOutError when it cannot be opened.
  explicit TXmlFileDecoder(const std::string& FileName);
  TXmlFileDecoder(const TXmlFileDecoder&) = delete;
  TXmlFileDecoder& operator=(const TXmlFileDecoder&) = delete;
  ~TXmlFileDecoder();

  //! Fills Out with up to Cap (at least 16) bytes of UTF-8 text; 0 at the end of the file. Raises
  //! EInOutError when reading fails and Exception when the encoding is unknown or a byte sequence
  //! is not valid in it.
  size_t Read(char* Out, size_t Cap);
  //! The encoding found at the head of the file (after the first Read).
  const std::string& Encoding() const { return FEncoding; }
  //! Bytes of the file read so far (a piece ahead of the text handed out).
  uint64_t BytesRead() const { return FRawOffset + FRawEnd; }
  //! How much a reader of this file asks Read for at a time: a small file's whole size, else
  //! CHUNK_BYTES (buffers are sized by this, so a small file costs no large buffer).
  size_t ReadChunkBytes() const { return FChunkBytes; }

  static constexpr size_t CHUNK_BYTES = 256 * 1024;

private:
  //! Reads more raw bytes behind those not yet converted; false at the end of the file.
  bool Fill();
  //! Reads the head into FRaw and chooses the encoding.
  void Start();
  //! Reads the head straight into Out (at least DECLARATION_SCAN_BYTES of room) and chooses the
  //! encoding: UTF-8 text stays where it was read, other text is moved to FRaw for conversion.
  //! Answers the UTF-8 bytes left in Out, or npos when the text is to be converted.
  size_t StartInto(char* Out, size_t Cap);
  //! Sets the encoding of the text whose head is Head; Bom receives the byte-order mark's length.
  void ChooseEncoding(std::string_view Head, size_t& Bom);
  //! Room for at least Size raw bytes, the bytes held kept (not zero-filled: reads fill it).
  void ReserveRaw(size_t Size);

  struct TConverter;
  std::string FFileName;
  TFileDescriptor FFd;
  size_t FChunkBytes = CHUNK_BYTES;
  std::unique_ptr<char[]> FRaw;  // none until bytes are held back for conversion
  size_t FRawCap = 0;
  size_t FRawStart = 0;
  size_t FRawEnd = 0;
  uint64_t FRawOffset = 0;  // file offset of FRaw[0]
  bool FEof = false;
  bool FStarted = false;
  bool FAsciiOnly = false;  // an encoding iconv does not know: only ASCII text is accepted
  std::string FEncoding;
  std::unique_ptr<TConverter> FConverter;  // none when the text is UTF-8 already
};

//! The whole text of a file as TXmlFileDecoder hands it out (UTF-8 without a byte-order mark), read
//! at once: the passes over a small file share it instead of reading the file each. ZERO_TAIL zero
//! bytes lie behind its end, so that a search may look at a whole block where the text ends.
class TXmlFileText {
public:
  static constexpr size_t ZERO_TAIL = 32;

  //! Reads FileName to its end; raises what TXmlFileDecoder raises.
  explicit TXmlFileText(const std::string& FileName);
  TXmlFileText(const TXmlFileText&) = delete;
  TXmlFileText& operator=(const TXmlFileText&) = delete;

  std::string_view View() const { return {FData.get(), FSize}; }

private:
  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
};
