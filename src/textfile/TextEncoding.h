#pragma once
// Text encodings of source files: byte-order marks, the encoding names shared with the file writers
// ("Ansi", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian", "Auto Detect"), and decoders from
// each of them to UTF-8. "Ansi" is the system's code page: the character set of the user's locale.
//
// The units of this family (TextEncoding, TxtFileLineCounter, FileLineCountCache, BlockTextReader,
// TextFileInfo) form the library tav_textfile, not tav_text: they log and read locale facts, so they
// sit above log/ and platform/. Link tav_textfile to use them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr const char* ENCODING_ANSI = "Ansi";
inline constexpr const char* ENCODING_UTF8 = "UTF-8";
inline constexpr const char* ENCODING_UTF8_BOM = "UTF-8 + BOM";
inline constexpr const char* ENCODING_UNICODE = "Unicode";
inline constexpr const char* ENCODING_UNICODE_BE = "Unicode Big Endian";
inline constexpr const char* ENCODING_AUTO_DETECT = "Auto Detect";

//! The file's byte-order mark: EF BB BF (file of at least 3 bytes), FE FF or FF FE; otherwise empty
//! (also for a file that cannot be opened or is shorter than 2 bytes).
std::string ReadBom(const std::string& FileName);
//! The mark found at the start of Head (same rule as ReadBom).
std::string BomOf(std::string_view Head);
//! EF BB BF -> "UTF-8", FF FE -> "Unicode", FE FF -> "Unicode Big Endian", anything else -> "Ansi".
std::string BomToEncodingName(const std::string& Bom);
//! For files without a mark: "UTF-8", except that a file of at least 4 bytes whose bytes 0 and 2 are
//! zero gives "Unicode Big Endian" and one whose bytes 1 and 3 are zero gives "Unicode".
std::string GuessEncodingName(const std::string& FileName);
//! The same rule on the first bytes of a file.
std::string GuessEncodingOf(std::string_view Head);
//! BomToEncodingName(ReadBom) when the file has a mark, otherwise GuessEncodingName.
std::string DetectFileEncoding(const std::string& FileName);

//! Which decoder an encoding name selects ("Ansi" and any unknown name give the code page).
enum class TTextCodec { Ansi, Utf8, Utf16LE, Utf16BE };
TTextCodec CodecOfEncodingName(std::string_view Name);

//! Incremental decoder to UTF-8. Decode consumes as much of Data as forms whole characters and
//! returns the number of bytes consumed; the rest (at most a few bytes of a character cut at the end
//! of Data) must be passed again in front of the next call. With Final, everything is consumed
//! (an incomplete last character becomes U+FFFD).
class TTextDecoder {
public:
  virtual ~TTextDecoder() = default;
  virtual size_t Decode(const char* Data, size_t Size, bool Final, std::string& Out) = 0;
  //! A decoder for the codec; "Ansi" follows the locale's character set.
  static std::unique_ptr<TTextDecoder> Create(TTextCodec Codec);
};

//! Whole text in the code page to UTF-8 (bytes the code page cannot map become U+FFFD; with a UTF-8
//! locale, bytes that are not UTF-8 are read as Windows-1252).
std::string AnsiToUtf8(std::string_view Text);
//! UTF-8 Text in the locale's character set for files written in the "Ansi" encoding: unchanged
//! under a UTF-8 locale and under the C/POSIX locale (whose ASCII would turn every other character
//! into "?"), otherwise converted (characters the set cannot hold become "?").
std::string Utf8ToAnsi(std::string_view Text);
//! True when S is well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view S);
//! Length of the longest prefix of S that does not end inside a UTF-8 sequence.
size_t Utf8CompletePrefix(std::string_view S);
