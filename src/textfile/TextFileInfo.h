#pragma once
// Facts about a text file for the debug log: its head, its tail, its first characters and a
// readable size. Each raises EInOutError when the file cannot be opened.
#include <cstdint>
#include <string>
#include <vector>

struct stat;

//! Up to N lines from the start, decoded with DetectFileEncoding, each without trailing blanks.
std::vector<std::string> FirstLines(const std::string& FileName, int N);
//! The last N lines of the file's last 1,048,576 bytes, decoded in the file's encoding (for 8-bit
//! encodings the text ends at the first zero byte); all of them when there are N or fewer.
std::vector<std::string> LastLines(const std::string& FileName, int N);
//! The first N characters of the file read as text (the byte-order mark chooses the encoding,
//! otherwise the code page), as UTF-8.
std::string FirstChars(const std::string& FileName, int N);
//! Below 1024 bytes "N Bytes"; below 1 MiB "%3.3f KB"; from 1 GiB on "%8.3f GB"; otherwise
//! "%3.3f MB"; with the user's decimal separator. Files of 4 GiB and more included.
std::string FileSizeText(const std::string& FileName);
//! The same text for a size in bytes.
std::string SizeText(uint64_t Size);

//! What tells whether a file changed: its last-write time (to the nanosecond) and size, so that a
//! file rewritten within the same second still counts as changed. Empty for a file that cannot be
//! examined or is no regular file. Size, when given, receives the file's size (0 then).
std::string FileStamp(const std::string& FileName, uintmax_t* Size = nullptr);
//! The same text from a status the caller took.
std::string FileStamp(const struct stat& Status);
