#pragma once
// A file writer over one byte stream in a chosen encoding. BeforeWork of a subclass opens the
// stream (OpenStream); AfterWork closes it.
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/write/FileWriter.h"

class TFlatFileWriter : public TFileWriter {
public:
  ~TFlatFileWriter() override;
  //! Closes and frees the stream.
  void AfterWork() override;

  //! When set, the next OpenStream appends to an existing file instead of replacing it (no ".bak",
  //! no byte-order mark, no header).
  bool AppendToExisting = false;
  //! Permission bits of a file this writer creates (narrowed by the umask); an existing file that
  //! is appended to keeps its own.
  unsigned CreateMode = 0666;
  bool IsStreamOpen() const { return FStream != nullptr; }
  //! Hands what was written so far to the system; raises EInOutError with the system's reason.
  void FlushStream();

protected:
  //! Creates the missing folders of FileName, moves an existing file to FileName + ".bak", creates
  //! the file and writes the byte-order mark of Encoding. Raises EInOutError on failure.
  void OpenStream();
  //! Writes UTF-8 Text converted to Encoding.
  void WriteText(std::string_view Text);
  void CloseStream();

private:
  std::FILE* FStream = nullptr;
  std::string FConvertBuffer;
};

//! UTF-8 Text converted to the encoding named Encoding ("ANSI" is the locale's character set;
//! names containing "UTF-8" keep the text; "Unicode" is UTF-16 LE, "Unicode Big Endian" UTF-16 BE).
void ConvertFromUtf8(std::string_view Text, const std::string& Encoding, std::string& Out);
