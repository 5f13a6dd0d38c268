#pragma once
// A flat-file writer of delimited lines: each row is one line of fields separated by Delimiter,
// each value quoted with QuoteChar (numeric source columns bare when QuoteAll is off), the line
// ended by CR LF.
#include <string>

#include "engine/write/FlatFileWriter.h"

class TTxtWriter : public TFlatFileWriter {
public:
  std::string Delimiter;
  std::string QuoteChar;
  bool WriteHeader = false;
  bool TrailingDelimiter = false;
  bool QuoteAll = true;
  //! Inside quoted values carriage returns become blanks and line feeds are removed.
  bool ReplaceLineBreaks = true;

  //! Opens the file (see TFlatFileWriter::OpenStream) and writes the header when WriteHeader.
  void BeforeWork() override;
  void BeginRecord() override { FLine.clear(); }
  void SetValue(int Index, const std::string& Value) override;
  //! Writes the line and CR LF.
  void Write() override;

  const std::string& Line() const { return FLine; }

private:
  bool IsNumericSource(int Index) const;
  void AppendQuoted(const std::string& Value);

  std::string FLine;
};
