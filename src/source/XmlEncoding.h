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

class TSha256;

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

//! How the bytes of an XML text are to be read, as its head tells.
struct TXmlTextEncoding {
  //! "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE" or the 8-bit name in the declaration.
  std::string Name;
  //! Length of the byte-order mark, which is not part of the text.
  size_t BomLength = 0;
  //! The declaration names ASCII: every byte of the text must be below 0x80.
  bool AsciiOnly = false;
};

//! The encoding of an XML text from its first bytes: the byte-order mark (or, without one, the
//! width and order that "<" shows), then the declaration's encoding. Raises Exception naming the
//! text (Name), line and column when the declaration contradicts the mark or the width of the text
//! (a UTF-8 mark with encoding="ISO-8859-1", 8-bit text declared "UTF-16", UTF-16 declared "UTF-8").
//! Only "<?xml" followed by a blank opens a declaration; "<?xml-stylesheet" and the like do not.
TXmlTextEncoding ChooseXmlTextEncoding(std::string_view Head, const std::string& Name);

//! True when Name stands for UTF-8 or a subset of it (ASCII).
bool IsUtf8EncodingName(std::string_view Name);
//! True when Name stands for ASCII.
bool IsAsciiEncodingName(std::string_view Name);

//! Line and column (in characters, both from 1) just behind the UTF-8 text passed to Advance so far.
class TXmlTextPosition {
public:
  void Advance(std::string_view Utf8);
  uint64_t Line() const { return FLine; }
  uint64_t Column() const { return FColumn; }
  //! " at line L, column C" as the parser's messages end.
  std::string Where() const;

private:
  uint64_t FLine = 1;
  uint64_t FColumn = 1;
};

//! Reads at most MaxBytes of FileName and answers them as UTF-8 without a byte-order mark. Raises
//! EInOutError when the file cannot be read, Exception when the declaration contradicts the text, the
//! encoding is unknown and the text is not ASCII, or a byte is not valid in the encoding (each message
//! names the line and column).
TMallocBuffer ReadXmlFileAsUtf8(const std::string& FileName, size_t MaxBytes = static_cast<size_t>(-1));

//! The same conversion for bytes already in memory; Name is used in messages.
TMallocBuffer XmlBytesToUtf8(TMallocBuffer Bytes, const std::string& Name, bool Truncated = false);

//! Reads an XML file piece by piece as UTF-8 without a byte-order mark: the same encoding rules as
//! ReadXmlFileAsUtf8, in constant memory. Used by the streaming parser.
class TXmlFileDecoder {
public:
  //! Opens FileName; raises EInOutError when it cannot be opened. Within a TFileDigestScope of the
  //! file (source/FileDigest.h) the bytes read are digested, and a reading that reaches the end of
  //! the file leaves their SHA-256 with the scope.
  explicit TXmlFileDecoder(const std::string& FileName);
  TXmlFileDecoder(const TXmlFileDecoder&) = delete;
  TXmlFileDecoder& operator=(const TXmlFileDecoder&) = delete;
  ~TXmlFileDecoder();

  //! Fills Out with up to Cap (at least 16) bytes of UTF-8 text; 0 at the end of the file. Raises
  //! EInOutError when reading fails and Exception (with line and column) when the declaration
  //! contradicts the text, or a byte sequence is not valid in the encoding (an unknown encoding
  //! name reads ASCII only).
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
  //! Answers Size after counting the converted text Out holds into the position.
  size_t HandOut(const char* Out, size_t Size);
  //! The file's bytes Data were read (Size 0: its end was reached).
  void Digest(const char* Data, size_t Size);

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
  bool FAsciiOnly = false;  // ASCII declared, or an encoding iconv does not know: only ASCII text is accepted
  bool FUnknown = false;    // the declared encoding is one iconv does not know
  std::string FEncoding;
  TXmlTextPosition FPosition;  // of the text handed out, kept where the decoder can fail (not for UTF-8)
  std::unique_ptr<TConverter> FConverter;  // none when the text is UTF-8 already
  std::unique_ptr<TSha256> FSha;  // within a digest scope of the file: the bytes read so far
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
