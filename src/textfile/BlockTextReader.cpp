/*
 * Opens the file and either copies it whole into memory, when it is at most MEMORY_COPY_LIMIT
 * bytes, or keeps the FILE open to read from. It picks a decoder from the byte-order mark.
 * ReadBlock takes BLOCK_SIZE bytes at a time, after any bytes held back from the previous block,
 * and decodes only whole characters. It appends the text to FPending and moves the complete lines
 * into FLines. HasMore calls ReadBlock until a line is waiting, and ReadLine hands the lines out.
 */
#include "textfile/BlockTextReader.h"

#include <sys/stat.h>

#include <cstring>

#include "log/Log.h"
#include "text/Exception.h"

namespace {
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";  // also U+FEFF decoded from a UTF-16 mark
}

TBlockTextReader::TBlockTextReader(std::string FileName) : FFileName(std::move(FileName)) {
  FFile = std::fopen(FFileName.c_str(), "rb");
  if (!FFile) throw EInOutError("Cannot open file \"" + FFileName + "\"");
  struct stat St {};
  if (::fstat(fileno(FFile), &St) == 0) FTotalSize = static_cast<uint64_t>(St.st_size);
  if (FTotalSize <= MEMORY_COPY_LIMIT) {
    FMemory.resize(static_cast<size_t>(FTotalSize));
    size_t N = FTotalSize ? std::fread(FMemory.data(), 1, FMemory.size(), FFile) : 0;
    // fread may return fewer bytes than stat reported, so the buffer and FTotalSize are cut to
    // what was actually read.
    FMemory.resize(N);
    FTotalSize = N;
    std::fclose(FFile);
    FFile = nullptr;
    FBom = BomOf(FMemory);
  } else {
    char Head[3] = {0, 0, 0};
    size_t N = std::fread(Head, 1, 3, FFile);
    FBom = BomOf(std::string_view(Head, N));
    // Only the first three bytes are needed to recognise a mark. Seeking back means the mark is
    // decoded with the text and later stripped from the first line.
    std::fseek(FFile, 0, SEEK_SET);
  }
  FEncodingName = BomToEncodingName(FBom);
  FDecoder = TTextDecoder::Create(CodecOfEncodingName(FEncodingName));
  // When the encoding is UTF-8, ReadBlock bypasses FDecoder and checks the bytes itself.
  FUtf8Codec = CodecOfEncodingName(FEncodingName) == TTextCodec::Utf8;
}

TBlockTextReader::~TBlockTextReader() {
  if (FFile) std::fclose(FFile);
}

void TBlockTextReader::SetEncoding(const std::string& Name) {
  FEncodingName = (Name.empty() || Name == ENCODING_AUTO_DETECT) ? BomToEncodingName(FBom) : Name;
  TLog::Global().Debug("BlockTextReader EncodingName " + FEncodingName);
  TTextCodec Codec = CodecOfEncodingName(FEncodingName);
  FDecoder = TTextDecoder::Create(Codec);
  FUtf8Codec = Codec == TTextCodec::Utf8;
}

size_t TBlockTextReader::ReadBytes(char* Buffer, size_t Size) {
  if (FFile) return std::fread(Buffer, 1, Size, FFile);
  uint64_t Left = FMemory.size() - FMemoryPos;
  size_t N = Left < Size ? static_cast<size_t>(Left) : Size;
  std::memcpy(Buffer, FMemory.data() + FMemoryPos, N);
  FMemoryPos += N;
  return N;
}

bool TBlockTextReader::ReadBlock() {
  if (FEof) return false;
  // The bytes carried over from the previous block go first, so a character cut at the block end
  // is whole again.
  std::string Data = std::move(FCarryBytes);
  FCarryBytes.clear();
  size_t Have = Data.size();
  Data.resize(Have + BLOCK_SIZE);
  size_t N = ReadBytes(Data.data() + Have, BLOCK_SIZE);
  Data.resize(Have + N);
  // A file whose size is an exact multiple of BLOCK_SIZE ends with one more call that reads 0
  // bytes and is then final.
  bool Final = N < BLOCK_SIZE;

  std::string Text;
  size_t Used;
  if (FUtf8Codec) {
    // Before the final block, only the prefix up to Utf8CompletePrefix is decoded, and the rest is
    // carried into the next block.
    Used = Final ? Data.size() : Utf8CompletePrefix(Data);
    std::string_view Part(Data.data(), Used);
    if (IsWellFormedUtf8(Part)) Text.assign(Part);
    else TTextDecoder::Create(TTextCodec::Ansi)->Decode(Part.data(), Part.size(), true, Text);
  } else {
    // The decoder returns how many bytes it consumed, and the unconsumed tail is carried.
    Used = FDecoder->Decode(Data.data(), Data.size(), Final, Text);
  }
  FCarryBytes = Data.substr(Used);
  FPending += Text;

  FLines.clear();
  FLinePos = 0;
  size_t Start = 0;
  for (size_t I = 0; I < FPending.size(); ++I) {
    char C = FPending[I];
    if (C != '\n' && C != '\r') continue;
    if (C == '\r' && I + 1 == FPending.size() && !Final) break;  // a LF may follow in the next block
    FLines.push_back(FPending.substr(Start, I - Start));
    // CR LF counts as one break, so "a\r\nb" gives the lines "a" and "b".
    if (C == '\r' && I + 1 < FPending.size() && FPending[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  // What remains is a line with no break yet, and it waits for the next block.
  FPending.erase(0, Start);
  if (Final) {
    if (!FPending.empty()) FLines.push_back(std::move(FPending));
    FPending.clear();
    FEof = true;
  }
  if (FFirstLine && !FLines.empty()) {
    if (FLines[0].compare(0, UTF8_BOM.size(), UTF8_BOM) == 0) FLines[0].erase(0, UTF8_BOM.size());
    FFirstLine = false;
  }
  return true;
}

bool TBlockTextReader::HasMore() {
  // One block can yield no complete line when a line is longer than the block, so reading goes on
  // until a line is ready or the file ends.
  while (FLinePos >= FLines.size())
    if (!ReadBlock()) return false;
  return true;
}

std::string TBlockTextReader::ReadLine() {
  if (!HasMore()) return "";
  return std::move(FLines[FLinePos++]);
}
