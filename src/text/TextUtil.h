#pragma once
// Small text helpers shared by every subsystem. Texts are UTF-8; "without regard to case" means
// Unicode simple case mapping (not ASCII only), with an ASCII fast path.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TextUtil {

std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
//! Case-folded form used as a key for case-insensitive lookups.
std::string FoldCase(std::string_view S);
bool SameText(std::string_view A, std::string_view B);
//! <0, 0, >0 like strcmp, comparing the case-folded forms.
int CompareText(std::string_view A, std::string_view B);
bool StartsText(std::string_view Prefix, std::string_view S);
bool EndsText(std::string_view Suffix, std::string_view S);
//! Position of Needle in S without regard to case, or npos.
size_t PosText(std::string_view Needle, std::string_view S, size_t From = 0);

//! Removes characters with codes up to 32 from both ends (the classic Trim rule).
std::string Trim(std::string_view S);
//! The same as a view into S (no copy).
std::string_view TrimView(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

//! True when S holds a control character (codes 0 to 31 and 127: line breaks, tabs, escapes).
bool HasControlChar(std::string_view S);
//! S for one line of a log: each control character written as \n, \r, \t or \xNN (two hex
//! digits), so a name cannot end a line or forge one; other text stays as it is.
std::string EscapeControlChars(std::string_view S);

std::vector<std::string> Split(std::string_view S, std::string_view Delimiter);
std::string Join(const std::vector<std::string>& Parts, std::string_view Delimiter);
std::string ReplaceAll(std::string_view S, std::string_view From, std::string_view To);
std::string ReplaceAllText(std::string_view S, std::string_view From, std::string_view To);

//! Whole decimal number with optional sign and surrounding blanks; false when it is not one.
bool TryStrToInt64(std::string_view S, int64_t& Value);
int64_t StrToInt64Def(std::string_view S, int64_t Default);
int StrToIntDef(std::string_view S, int Default);

//! Local time as "yyyy-mm-dd hh:mm:ss:zzz", the time stamp of log lines.
std::string LogTimeStamp(std::chrono::system_clock::time_point T = std::chrono::system_clock::now());

//! Appends code point Cp to Out in UTF-8.
void AppendUtf8(std::string& Out, char32_t Cp);

//! Number of Unicode code points in a UTF-8 text (invalid bytes count one each).
size_t Utf8Length(std::string_view S);

//! How many bytes of a name or value from outside a message or log line quotes (MessageValue).
inline constexpr size_t MESSAGE_VALUE_BYTES = 200;
//! S when it is at most MaxBytes long; else its first MaxBytes at most (no UTF-8 character cut) and
//! "... (N bytes)", so that a huge name or value read from a file neither floods a message nor hides
//! its size.
std::string MessageValue(std::string_view S, size_t MaxBytes = MESSAGE_VALUE_BYTES);

}  // namespace TextUtil
