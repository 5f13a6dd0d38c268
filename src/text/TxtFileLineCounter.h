#pragma once
// Line counting on raw bytes: the file is read in 64 MiB chunks and never decoded, so sources of
// several gigabytes are counted at the speed of reading them.
#include <cstdint>
#include <string>

class TTxtFileLineCounter {
public:
  static constexpr size_t CHUNK_SIZE = 67108864;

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
