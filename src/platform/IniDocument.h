#pragma once
// A whole INI file held in memory: sections in file order, each with its name=value entries.
// Used by the settings store and "config.ini", which read a file, change a value and write the file
// back whole. Section and key names compare without regard to case; names and values are trimmed
// of blanks; comment lines (";" or "#") and empty sections survive a rewrite.
#include <string>
#include <vector>

class TIniDocument {
public:
  struct TEntry {
    std::string Name;   //!< empty for a comment or blank line kept verbatim in Raw
    std::string Value;
    std::string Raw;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };

  //! Parses Text (CR LF or LF line ends, an optional UTF-8 BOM).
  void Parse(const std::string& Text);
  //! Loads FileName; a missing file gives an empty document. Raises EInOutError when the file exists
  //! but cannot be read.
  void LoadFromFile(const std::string& FileName);
  std::string Text() const;
  //! Writes the file atomically (temporary file beside it, then rename) with the given mode bits.
  //! Raises EInOutError with the system's reason when it cannot be written.
  void SaveToFile(const std::string& FileName, unsigned Mode) const;

  const std::vector<TSection>& Sections() const { return FSections; }
  bool SectionExists(const std::string& Section) const { return FindSection(Section) != nullptr; }
  bool ValueExists(const std::string& Section, const std::string& Name) const;
  //! The value, or Default when the section or the name is missing.
  std::string ReadString(const std::string& Section, const std::string& Name, const std::string& Default) const;
  //! Names of the entries of Section in file order.
  std::vector<std::string> ReadNames(const std::string& Section) const;

  //! Adds the section at the end when missing.
  TSection& AddSection(const std::string& Section);
  void WriteString(const std::string& Section, const std::string& Name, const std::string& Value);
  //! True when something was removed.
  bool DeleteValue(const std::string& Section, const std::string& Name);
  bool EraseSection(const std::string& Section);

private:
  const TSection* FindSection(const std::string& Section) const;
  TSection* FindSection(const std::string& Section);

  std::vector<TSection> FSections;  // the first may have an empty name: lines before any section
};
