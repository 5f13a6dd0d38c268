#include "textfile/MyIniFile.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/IniDocument.h"
#include "platform/RegularFile.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/TextEncoding.h"

namespace {

// Bytes after a UTF-16 byte-order mark (or of UTF-16 text without one) decoded to UTF-8.
std::string Utf16ToUtf8(std::string_view Bytes, TTextCodec Codec) {
  std::string Out;
  TTextDecoder::Create(Codec)->Decode(Bytes.data(), Bytes.size(), true, Out);
  return Out;
}

// UTF-8 text in which each byte that starts no well-formed sequence is read in the ANSI code page, as
// a file without a mark would be; the well-formed sequences are kept.
std::string RepairUtf8(std::string_view S) {
  if (IsWellFormedUtf8(S)) return std::string(S);
  std::string Out;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Len = 0;
    for (size_t L = 1; L <= 4 && Pos + L <= S.size() && Len == 0; ++L)
      if (IsWellFormedUtf8(S.substr(Pos, L))) Len = L;
    if (Len == 0) {
      Out += AnsiToUtf8(S.substr(Pos, 1));
      ++Pos;
    } else {
      Out.append(S.substr(Pos, Len));
      Pos += Len;
    }
  }
  return Out;
}

// The file's content for a read; a file that is missing or cannot be read reads as empty, so every
// value falls back to its default.
TIniDocument LoadForRead(const std::string& FileName) {
  TIniDocument Doc;
  try {
    Doc.Parse(TMyIniFile::ReadText(FileName));
  } catch (const EInOutError&) {
    return TIniDocument();
  }
  return Doc;
}

// The file's content for a change. A file that exists but cannot be read raises rather than being
// replaced by one that holds only the new value.
TIniDocument LoadForWrite(const std::string& FileName) {
  TIniDocument Doc;
  Doc.Parse(TMyIniFile::ReadText(FileName));
  return Doc;
}

// Cuts S to at most Max code points without splitting a UTF-8 sequence.
std::string CutToLength(std::string_view S, size_t Max) {
  if (S.size() <= Max) return std::string(S);
  size_t Count = 0, Pos = 0;
  while (Pos < S.size() && Count < Max) {
    unsigned char C = static_cast<unsigned char>(S[Pos]);
    size_t Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 1;
    if (Pos + Len > S.size()) Len = 1;
    Pos += Len;
    ++Count;
  }
  return std::string(S.substr(0, Pos));
}

}  // namespace

namespace {

//! Writes Doc to FileName with Mode when given, else keeping the file's mode (0644 for a new one).
void SaveDocument(const TIniDocument& Doc, const std::string& FileName, unsigned Mode, bool ModeGiven) {
  struct stat St {};
  if (!ModeGiven) Mode = ::stat(FileName.c_str(), &St) == 0 ? St.st_mode & 07777 : 0644;
  // The rename alone keeps each rewrite whole; a session file is not worth a sync.
  Doc.SaveToFile(FileName, Mode, /*Sync=*/false);
}

}  // namespace

TMyIniFile::TMyIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

TMyIniFile TMyIniFile::Load(std::string FileName, size_t MaxBytes) {
  TMyIniFile Ini(std::move(FileName));
  Ini.FDoc.emplace();
  try {
    Ini.FDoc->Parse(ReadText(Ini.FFileName, MaxBytes));
  } catch (const EInOutError& E) {
    Ini.FDoc.emplace();
    Ini.FReadError = E.what();
  }
  return Ini;
}

TMyIniFile TMyIniFile::Empty(std::string Name) {
  TMyIniFile Ini(std::move(Name));
  Ini.FDoc.emplace();
  return Ini;
}

void TMyIniFile::UpdateFile() {
  if (!FDoc || !FChanged) return;
  // A file that exists but could not be read must not be replaced by one holding only these values.
  if (!FReadError.empty()) throw EInOutError(FReadError);
  SaveDocument(*FDoc, FFileName, FMode, FModeGiven);
  FChanged = false;
}

std::string TMyIniFile::Text() const {
  TIniDocument Scratch;
  return Content(Scratch).Text();
}

const TIniDocument& TMyIniFile::Content(TIniDocument& Scratch) const {
  if (FDoc) return *FDoc;
  Scratch = LoadForRead(FFileName);
  return Scratch;
}

std::string TMyIniFile::ReadText(const std::string& FileName, size_t MaxBytes) {
  const std::string Bytes = ReadRegularFile(FileName, MaxBytes).value_or(std::string());
  const std::string Bom = BomOf(Bytes);
  if (Bom == "\xFF\xFE") return Utf16ToUtf8(std::string_view(Bytes).substr(2), TTextCodec::Utf16LE);
  if (Bom == "\xFE\xFF") return Utf16ToUtf8(std::string_view(Bytes).substr(2), TTextCodec::Utf16BE);
  // UTF-8 with its mark, which the parser skips. A stray byte that is not UTF-8 would be kept as it is
  // and make the file written from these values read in the code page as a whole, so it is read in the
  // code page here.
  if (!Bom.empty()) return Bom + RepairUtf8(std::string_view(Bytes).substr(Bom.size()));
  const std::string Guess = GuessEncodingOf(Bytes);
  if (Guess == ENCODING_UNICODE) return Utf16ToUtf8(Bytes, TTextCodec::Utf16LE);
  if (Guess == ENCODING_UNICODE_BE) return Utf16ToUtf8(Bytes, TTextCodec::Utf16BE);
  // Written in a Windows ANSI code page: not UTF-8, so it is read in the code page.
  return IsWellFormedUtf8(Bytes) ? Bytes : AnsiToUtf8(Bytes);
}

std::string TMyIniFile::ReadString(const std::string& Section, const std::string& Key,
                                   const std::string& Default) const {
  TIniDocument Scratch;
  std::string_view V;
  if (!Content(Scratch).FindValue(Section, Key, V)) return Default;
  return CutToLength(V, MAX_VALUE_LENGTH);
}

int64_t TMyIniFile::ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) const {
  std::string S = ReadString(Section, Key, "");
  int64_t V = 0;
  return TextUtil::TryStrToInt64(S, V) ? V : Default;
}

int64_t TMyIniFile::ReadRangedInteger(const std::string& Section, const std::string& Key, int64_t Default, int64_t Min,
                                      int64_t Max) const {
  const std::string S = TextUtil::Trim(ReadString(Section, Key, ""));
  if (S.empty()) return Default;
  int64_t V = 0;
  if (!TextUtil::TryStrToInt64(S, V) || V < Min || V > Max)
    throw EConvertError("Invalid value \"" + S + "\" of key \"" + Key + "\" in section [" + Section + "] of \"" +
                        FFileName + "\": allowed are whole numbers from " + std::to_string(Min) + " to " +
                        std::to_string(Max) + ".");
  return V;
}

std::string TMyIniFile::ReadChoice(const std::string& Section, const std::string& Key, const std::string& Default,
                                   const std::vector<std::string>& Allowed) const {
  const std::string S = TextUtil::Trim(ReadString(Section, Key, ""));
  if (S.empty()) return Default;
  for (const std::string& Choice : Allowed)
    if (TextUtil::SameText(S, Choice)) return S;
  throw EConvertError("Invalid value \"" + S + "\" of key \"" + Key + "\" in section [" + Section + "] of \"" +
                      FFileName + "\": allowed are " + TextUtil::Join(Allowed, ", ") + ".");
}

bool TMyIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const {
  const std::string S = TextUtil::Trim(ReadString(Section, Key, ""));
  if (S.empty()) return Default;
  for (const char* Word : TRUE_WORDS)
    if (TextUtil::SameText(S, Word)) return true;
  for (const char* Word : FALSE_WORDS)
    if (TextUtil::SameText(S, Word)) return false;
  throw EConvertError("Invalid value \"" + S + "\" of key \"" + Key + "\" in section [" + Section + "] of \"" +
                      FFileName + "\": allowed are 1, 0, yes, no, true, false, on, off.");
}

bool TMyIniFile::SectionExists(const std::string& Section) const {
  TIniDocument Scratch;
  return Content(Scratch).SectionExists(Section);
}

bool TMyIniFile::ValueExists(const std::string& Section, const std::string& Key) const {
  TIniDocument Scratch;
  return Content(Scratch).ValueExists(Section, Key);
}

std::vector<std::string> TMyIniFile::ReadSection(const std::string& Section) const {
  TIniDocument Scratch;
  return Content(Scratch).ReadNames(Section);
}

std::vector<std::string> TMyIniFile::ReadSections() const {
  TIniDocument Scratch;
  return Content(Scratch).ReadSections();
}

template <class F>
void TMyIniFile::Change(F&& Change) {
  if (FDoc) {
    if (Change(*FDoc)) FChanged = true;
    return;
  }
  TIniDocument Doc = LoadForWrite(FFileName);
  if (Change(Doc)) SaveDocument(Doc, FFileName, FMode, FModeGiven);
}

void TMyIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  Change([&](TIniDocument& Doc) {
    Doc.WriteString(Section, Key, Value);
    return true;
  });
}

void TMyIniFile::WriteInteger(const std::string& Section, const std::string& Key, int64_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TMyIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

void TMyIniFile::DeleteKey(const std::string& Section, const std::string& Key) {
  Change([&](TIniDocument& Doc) { return Doc.DeleteValue(Section, Key); });
}

void TMyIniFile::EraseSection(const std::string& Section) {
  Change([&](TIniDocument& Doc) { return Doc.EraseSection(Section); });
}
