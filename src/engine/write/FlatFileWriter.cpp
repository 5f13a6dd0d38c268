#include "engine/write/FlatFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "log/Log.h"
#include "platform/LocaleInfo.h"
#include "text/Exception.h"
#include "textfile/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

void AppendUtf16(std::string_view Text, bool BigEndian, std::string& Out) {
  auto Put = [&](unsigned U) {
    if (BigEndian) {
      Out += static_cast<char>((U >> 8) & 0xFF);
      Out += static_cast<char>(U & 0xFF);
    } else {
      Out += static_cast<char>(U & 0xFF);
      Out += static_cast<char>((U >> 8) & 0xFF);
    }
  };
  size_t I = 0;
  while (I < Text.size()) {
    unsigned char C = static_cast<unsigned char>(Text[I]);
    unsigned Cp = 0xFFFD;
    size_t Len = 1;
    if (C < 0x80) {
      Cp = C;
    } else if ((C >> 5) == 6 && I + 1 < Text.size()) {
      Cp = ((C & 0x1F) << 6) | (Text[I + 1] & 0x3F);
      Len = 2;
    } else if ((C >> 4) == 14 && I + 2 < Text.size()) {
      Cp = ((C & 0x0F) << 12) | ((Text[I + 1] & 0x3F) << 6) | (Text[I + 2] & 0x3F);
      Len = 3;
    } else if ((C >> 3) == 30 && I + 3 < Text.size()) {
      Cp = ((C & 0x07) << 18) | ((Text[I + 1] & 0x3F) << 12) | ((Text[I + 2] & 0x3F) << 6) | (Text[I + 3] & 0x3F);
      Len = 4;
    }
    if (Cp >= 0x10000) {
      Cp -= 0x10000;
      Put(0xD800 + (Cp >> 10));
      Put(0xDC00 + (Cp & 0x3FF));
    } else {
      Put(Cp);
    }
    I += Len;
  }
}

void AppendLocaleCharset(std::string_view Text, std::string& Out) { Out += Utf8ToAnsi(Text); }

}  // namespace

void ConvertFromUtf8(std::string_view Text, const std::string& Encoding, std::string& Out) {
  Out.clear();
  if (Encoding.find("UTF-8") != std::string::npos) {
    Out.append(Text);
  } else if (Encoding == "Unicode") {
    AppendUtf16(Text, false, Out);
  } else if (Encoding == "Unicode Big Endian") {
    AppendUtf16(Text, true, Out);
  } else {
    AppendLocaleCharset(Text, Out);
  }
}

TFlatFileWriter::~TFlatFileWriter() {
  try {
    CloseStream();
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("TFlatFileWriter close error: ") + E.what());
  }
}

void TFlatFileWriter::AfterWork() { CloseStream(); }

void TFlatFileWriter::OpenStream() {
  CloseStream();
  const std::string& Name = FFileName;
  fs::path P(Name);
  std::error_code Ec;
  if (P.has_parent_path()) fs::create_directories(P.parent_path(), Ec);
  bool Append = AppendToExisting && fs::exists(P, Ec);
  if (!Append && fs::exists(P, Ec)) {
    std::string Bak = Name + ".bak";
    fs::remove(Bak, Ec);
    if (std::rename(Name.c_str(), Bak.c_str()) != 0)
      throw EInOutError("Cannot rename \"" + Name + "\" to \"" + Bak + "\": " + std::strerror(errno));
  }
  const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : O_TRUNC),
                        static_cast<mode_t>(CreateMode));
  if (Fd < 0) throw EInOutError("Cannot create file \"" + Name + "\": " + std::strerror(errno));
  FStream = ::fdopen(Fd, Append ? "ab" : "wb");
  if (!FStream) {
    const int Error = errno;
    ::close(Fd);
    throw EInOutError("Cannot create file \"" + Name + "\": " + std::strerror(Error));
  }
  if (Append) return;
  if (Encoding == "UTF-8 + BOM")
    std::fwrite("\xEF\xBB\xBF", 1, 3, FStream);
  else if (Encoding == "Unicode")
    std::fwrite("\xFF\xFE", 1, 2, FStream);
  else if (Encoding == "Unicode Big Endian")
    std::fwrite("\xFE\xFF", 1, 2, FStream);
}

void TFlatFileWriter::WriteText(std::string_view Text) {
  if (!FStream) throw EInOutError("File \"" + FFileName + "\" is not open");
  size_t Written;
  if (Encoding.find("UTF-8") != std::string::npos || (Encoding == "ANSI" && TLocaleInfo::CodeSetIsUtf8())) {
    Written = std::fwrite(Text.data(), 1, Text.size(), FStream);
    if (Written != Text.size()) throw EInOutError("Cannot write file \"" + FFileName + "\": " + std::strerror(errno));
    return;
  }
  ConvertFromUtf8(Text, Encoding, FConvertBuffer);
  Written = std::fwrite(FConvertBuffer.data(), 1, FConvertBuffer.size(), FStream);
  if (Written != FConvertBuffer.size())
    throw EInOutError("Cannot write file \"" + FFileName + "\": " + std::strerror(errno));
}

void TFlatFileWriter::FlushStream() {
  if (FStream && std::fflush(FStream) != 0)
    throw EInOutError("Cannot write file \"" + FFileName + "\": " + std::strerror(errno));
}

void TFlatFileWriter::CloseStream() {
  if (!FStream) return;
  std::FILE* F = FStream;
  FStream = nullptr;
  bool Ok = std::fflush(F) == 0;
  Ok = (std::fclose(F) == 0) && Ok;
  if (!Ok) throw EInOutError("Cannot write file \"" + FFileName + "\": " + std::strerror(errno));
}
