#include "textfile/TextFileInfo.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/LocaleInfo.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/BlockTextReader.h"
#include "textfile/TextEncoding.h"

namespace {

constexpr uint64_t TAIL_BYTES = 1048576;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

TFilePtr OpenOrRaise(const std::string& FileName) {
  TFilePtr F(std::fopen(FileName.c_str(), "rb"));
  if (!F) throw EInOutError("Cannot open file \"" + FileName + "\"");
  return F;
}

uint64_t FileSizeOf(std::FILE* F) {
  struct stat St {};
  return ::fstat(fileno(F), &St) == 0 ? static_cast<uint64_t>(St.st_size) : 0;
}

// Splits at LF, CR LF or a lone CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    if (C != '\n' && C != '\r') continue;
    Lines.emplace_back(Text.substr(Start, I - Start));
    if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  if (Start < Text.size()) Lines.emplace_back(Text.substr(Start));
  return Lines;
}

std::string Decode(std::string_view Bytes, TTextCodec Codec) {
  std::string Out;
  if (Codec == TTextCodec::Utf8 && IsWellFormedUtf8(Bytes)) return std::string(Bytes);
  if (Codec == TTextCodec::Utf8) Codec = TTextCodec::Ansi;
  TTextDecoder::Create(Codec)->Decode(Bytes.data(), Bytes.size(), true, Out);
  return Out;
}

}  // namespace

std::vector<std::string> FirstLines(const std::string& FileName, int N) {
  std::vector<std::string> Lines;
  TBlockTextReader Reader(FileName);
  Reader.SetEncoding(DetectFileEncoding(FileName));
  while (static_cast<int>(Lines.size()) < N && Reader.HasMore()) Lines.push_back(TextUtil::TrimRight(Reader.ReadLine()));
  return Lines;
}

std::vector<std::string> LastLines(const std::string& FileName, int N) {
  TFilePtr F = OpenOrRaise(FileName);
  uint64_t Size = FileSizeOf(F.get());
  std::string Encoding = DetectFileEncoding(FileName);
  TTextCodec Codec = CodecOfEncodingName(Encoding);
  bool Utf16 = Codec == TTextCodec::Utf16LE || Codec == TTextCodec::Utf16BE;
  uint64_t Start = Size > TAIL_BYTES ? Size - TAIL_BYTES : 0;
  if (Utf16 && Start % 2) ++Start;  // stay on code-unit boundaries
  std::string Bytes(static_cast<size_t>(Size - Start), '\0');
  if (::fseeko(F.get(), static_cast<off_t>(Start), SEEK_SET) != 0)
    throw EInOutError("Cannot read file \"" + FileName + "\"");
  Bytes.resize(std::fread(Bytes.data(), 1, Bytes.size(), F.get()));

  std::string Text;
  if (Utf16) {
    Text = Decode(Bytes, Codec);
  } else {
    size_t Zero = Bytes.find('\0');
    if (Zero != std::string::npos) Bytes.resize(Zero);
    size_t Skip = 0;  // a tail that starts inside a UTF-8 sequence
    while (Start > 0 && Skip < 3 && Skip < Bytes.size() && (static_cast<unsigned char>(Bytes[Skip]) & 0xC0) == 0x80) ++Skip;
    Text = Decode(std::string_view(Bytes).substr(Skip), Codec);
  }
  if (Start == 0 && Text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0) Text.erase(0, UTF8_BOM.size());
  std::vector<std::string> Lines = SplitLines(Text);
  if (N < 0) N = 0;
  if (Lines.size() > static_cast<size_t>(N)) Lines.erase(Lines.begin(), Lines.end() - N);
  return Lines;
}

std::string FirstChars(const std::string& FileName, int N) {
  if (N <= 0) return "";
  TFilePtr F = OpenOrRaise(FileName);
  // Four bytes cover any character in any of the encodings, plus the byte-order mark.
  std::string Bytes(static_cast<size_t>(N) * 4 + 3, '\0');
  Bytes.resize(std::fread(Bytes.data(), 1, Bytes.size(), F.get()));
  std::string Bom = BomOf(Bytes);
  TTextCodec Codec = CodecOfEncodingName(BomToEncodingName(Bom));
  std::string Text = Decode(std::string_view(Bytes).substr(Bom.size()), Codec);
  // Cut after N code points.
  size_t I = 0;
  for (int K = 0; K < N && I < Text.size(); ++K) {
    ++I;
    while (I < Text.size() && (static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80) ++I;
  }
  return Text.substr(0, I);
}

std::string SizeText(uint64_t Size) {
  constexpr uint64_t KB = 1024, MB = 1048576, GB = 1073741824;
  if (Size < KB) return std::to_string(Size) + " Bytes";
  if (Size < MB) return FormatFloatLocale(static_cast<double>(Size) / KB, 3, 3) + " KB";
  if (Size >= GB) return FormatFloatLocale(static_cast<double>(Size) / GB, 8, 3) + " GB";
  return FormatFloatLocale(static_cast<double>(Size) / MB, 3, 3) + " MB";
}

std::string FileSizeText(const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0) throw EInOutError("Cannot open file \"" + FileName + "\"");
  return SizeText(static_cast<uint64_t>(St.st_size));
}

std::string FileStamp(const std::string& FileName, uintmax_t* Size) {
  struct stat St {};
  const bool Regular = ::stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode);
  if (Size) *Size = Regular ? static_cast<uintmax_t>(St.st_size) : 0;
  return Regular ? FileStamp(St) : "";
}

std::string FileStamp(const struct stat& Status) {
  if (!S_ISREG(Status.st_mode)) return "";
  return std::to_string(Status.st_mtim.tv_sec) + "." + std::to_string(Status.st_mtim.tv_nsec) + "/" +
         std::to_string(Status.st_size);
}
