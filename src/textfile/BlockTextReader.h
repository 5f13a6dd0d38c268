#pragma once
// Reads the lines of a text file of any size block by block (about 4 MiB at a time), so that only
// the first blocks of a large file are decoded when only its head is wanted. The lines delivered are
// those of decoding the whole file and splitting it at line breaks (LF, CR LF or a lone CR): a line
// cut at a block end is joined with its rest, and no block end splits a character.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "textfile/TextEncoding.h"

class TBlockTextReader {
public:
  static constexpr size_t BLOCK_SIZE = 4194304;
  //! Files up to this size are copied into memory on opening; larger ones are read from the file.
  static constexpr uint64_t MEMORY_COPY_LIMIT = 104857599;

  //! Opens the file (others may go on writing it), remembers its byte-order mark and chooses
  //! "Auto Detect". Raises EInOutError "Cannot open file \"<name>\"" when it cannot be opened.
  explicit TBlockTextReader(std::string FileName);
  ~TBlockTextReader();
  TBlockTextReader(const TBlockTextReader&) = delete;
  TBlockTextReader& operator=(const TBlockTextReader&) = delete;

  //! A name other than empty and "Auto Detect" is used unchanged; otherwise the name comes from the
  //! byte-order mark. Logs "BlockTextReader EncodingName " + name at debug level. Call before reading.
  void SetEncoding(const std::string& Name);
  const std::string& EncodingName() const { return FEncodingName; }
  const std::string& Bom() const { return FBom; }
  const std::string& FileName() const { return FFileName; }
  uint64_t TotalSize() const { return FTotalSize; }
  bool InMemory() const { return !FFile; }

  bool HasMore();
  //! The next line (UTF-8, without its line break); the empty text when no line remains.
  std::string ReadLine();

private:
  bool ReadBlock();  // decodes the next block into FLines; false at the end of the file
  size_t ReadBytes(char* Buffer, size_t Size);

  std::string FFileName;
  std::string FBom;
  std::string FEncodingName;
  std::unique_ptr<TTextDecoder> FDecoder;
  bool FUtf8Codec = false;
  std::FILE* FFile = nullptr;   // null when the content is in FMemory
  std::string FMemory;
  uint64_t FMemoryPos = 0;
  uint64_t FTotalSize = 0;
  std::string FCarryBytes;      // bytes of a character cut at the previous block's end
  std::string FPending;         // decoded text after the last complete line
  std::vector<std::string> FLines;
  size_t FLinePos = 0;
  bool FEof = false;
  bool FFirstLine = true;
};
