#pragma once
// A whole INI file held in memory as its lines, so that a rewrite changes only the lines a caller
// touched: comment lines (";" or "#"), blank lines, blanks around "=" and keys nobody wrote again stay
// as they were, and the file keeps its line ends (CR LF or LF) and its UTF-8 BOM. Section and key
// names compare without regard to case; names and values are read trimmed of blanks. A value may
// hold "=". The one INI parser and writer of the program: the settings store, "config.ini" and the
// session files (through TMyIniFile) all use it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TIniDocument {
public:
  //! Parses Text (CR LF or LF line ends, an optional UTF-8 BOM).
  void Parse(const std::string& Text);
  //! Largest INI file read unless the caller bounds it otherwise.
  static constexpr size_t MAX_FILE_BYTES = 64 * 1024 * 1024;
  //! Loads FileName; a missing file gives an empty document. Raises EInOutError when the file exists
  //! but cannot be read, is no regular file (a FIFO is refused, never waited on) or is larger than
  //! MaxBytes.
  void LoadFromFile(const std::string& FileName, size_t MaxBytes = MAX_FILE_BYTES);
  //! The document as file content: the BOM when the source had one, every line ended in the source's
  //! style (LF for a new document).
  std::string Text() const;
  //! Writes the file atomically (temporary file beside it, then rename) with the given mode bits.
  //! Sync flushes the data to disk before the rename. Raises EInOutError with the system's reason when
  //! it cannot be written; the old file then stays as it was.
  void SaveToFile(const std::string& FileName, unsigned Mode, bool Sync = true) const;

  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Name) const;
  //! The value, or Default when the section or the name is missing. The first of duplicate sections
  //! and the first of duplicate names count.
  std::string ReadString(const std::string& Section, const std::string& Name, const std::string& Default) const;
  //! Like ReadString without copying; false when the section or the name is missing. Value stays valid
  //! until the document changes.
  bool FindValue(const std::string& Section, const std::string& Name, std::string_view& Value) const;
  //! Names of the entries of Section in file order.
  std::vector<std::string> ReadNames(const std::string& Section) const;
  //! Names of all sections in file order (duplicates included).
  std::vector<std::string> ReadSections() const;

  //! Adds the section at the end when missing.
  void AddSection(const std::string& Section);
  //! Replaces the value of an existing name (the name keeps its spelling in the file) or adds the name
  //! after the section's last line, before the blank lines that separate it from the next section.
  //! A missing section is added at the end.
  void WriteString(const std::string& Section, const std::string& Name, const std::string& Value);
  //! True when something was removed.
  bool DeleteValue(const std::string& Section, const std::string& Name);
  bool EraseSection(const std::string& Section);

private:
  struct TSectionRange {
    int Header = -1;  // line of the "[name]" header, -1 when the section is missing
    int Begin = 0;    // [Begin, End): the section's lines after the header
    int End = 0;
  };
  TSectionRange FindSection(const std::string& Section) const;
  int FindName(const TSectionRange& R, const std::string& Name, std::string_view* Value = nullptr) const;
  void AppendSectionHeader(const std::string& Section);

  std::vector<std::string> FLines;  // without line ends
  bool FHasBom = false;
  std::string FLineEnd = "\n";
};
