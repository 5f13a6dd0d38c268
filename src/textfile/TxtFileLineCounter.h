#pragma once
// Line counting on raw bytes: the file is read in pieces that stay in the processor's cache between
// reading and counting, and never decoded, so sources of several gigabytes are counted at the speed
// of reading them.
#include <cstdint>
#include <string>

class TTxtFileLineCounter {
public:
  //! Bytes read and counted at a time (even, so UTF-16 code units never straddle two reads).
  static constexpr size_t READ_SIZE = 262144;

  explicit TTxtFileLineCounter(std::string FileName) : FFileName(std::move(FileName)) {}
  const std::string& FileName() const { return FFileName; }
  //! Line feeds counted in the file's encoding ("Unicode": 0A 00 at even offsets, "Unicode Big
  //! Endian": 00 0A, otherwise the byte 0A), plus one for a last line without a line feed. A file
  //! that cannot be opened, an empty file and a file holding only its byte-order mark have 0 lines.
  int64_t Count() const;

private:
  std::string FFileName;
};

//! TTxtFileLineCounter(FileName).Count().
int64_t CountLines(const std::string& FileName);
