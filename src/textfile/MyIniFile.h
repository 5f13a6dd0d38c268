#pragma once
// INI access for session files, a thin layer over TIniDocument (platform/IniDocument.h), which does
// the parsing and writing. Reads values of up to MAX_VALUE_LENGTH characters (longer ones are cut),
// accepts files written by common Windows INI routines (CR LF or LF line ends, a UTF-8 BOM, blanks
// around "=", ";" and "#" comment lines), and writes by rewriting the whole file (temp file + rename)
// so that keys and sections it does not touch stay as they were. Section and key names are matched
// without regard to case.
//
// Two kinds of object:
// - a file (the constructor): each call opens the file anew and each change rewrites it, so an
//   object stays valid across writes by other objects to the same file; for a few keys read or
//   written at one place.
// - a document (Load, Empty): the file parsed once into memory; reads and changes work on that copy
//   and UpdateFile writes it once. A whole session loads from and saves into one document handed
//   down to its option objects.
// A file that cannot be read reads as empty; changing it raises EInOutError instead of replacing it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IniDocument.h"

class TMyIniFile {
public:
  static constexpr size_t MAX_VALUE_LENGTH = 307200;

  //! The file FileName, opened anew by every call.
  explicit TMyIniFile(std::string FileName);
  //! The document of FileName, parsed once. A missing file gives an empty document; one that exists
  //! but cannot be read (ReadText's refusals included) reads as empty, ReadError says why, and
  //! UpdateFile then raises EInOutError rather than replace it.
  static TMyIniFile Load(std::string FileName, size_t MaxBytes = TIniDocument::MAX_FILE_BYTES);
  //! An empty document that stands for no file content (a session copied in memory); Name is used in
  //! messages and by UpdateFile.
  static TMyIniFile Empty(std::string Name);
  //! True for a document (Load, Empty).
  bool IsDocument() const { return FDoc.has_value(); }
  //! A document's changes written to its file (temp file + rename) when there are any; the mode is
  //! SetFileMode's, else the file's own (0644 for a new file). Raises EInOutError when the file could
  //! not be read at Load or cannot be written.
  void UpdateFile();
  //! The content as file text (a file's as it is now).
  std::string Text() const;
  //! The whole file as UTF-8 text: files written as UTF-16 (with or without a byte-order mark) or
  //! in an ANSI code page (bytes that are not UTF-8) are decoded, so that non-ASCII names and paths
  //! match. A missing file gives ""; one that cannot be read, is no regular file (a FIFO is refused,
  //! never waited on) or is larger than MaxBytes raises EInOutError. Rewritten files are UTF-8.
  static std::string ReadText(const std::string& FileName, size_t MaxBytes = TIniDocument::MAX_FILE_BYTES);
  //! Why Load could not read the file; empty when it could (or the file is missing).
  const std::string& ReadError() const { return FReadError; }
  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  //! A missing or non-numeric value gives Default.
  int64_t ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) const;
  //! The strict reading of a numeric setting: a missing or empty value gives Default; any other
  //! value must be a whole decimal number from Min to Max, or EConvertError names the key, the
  //! value, the file and the allowed range.
  int64_t ReadRangedInteger(const std::string& Section, const std::string& Key, int64_t Default, int64_t Min,
                            int64_t Max) const;
  //! The strict reading of a setting with a fixed set of values: a missing or empty value gives
  //! Default; any other value must be one of Allowed (compared without regard to case; the value is
  //! returned as written, trimmed), or EConvertError names the key, the value and the choices.
  std::string ReadChoice(const std::string& Section, const std::string& Key, const std::string& Default,
                         const std::vector<std::string>& Allowed) const;
  //! Words of a boolean setting, compared without regard to case.
  static constexpr const char* TRUE_WORDS[] = {"1", "yes", "true", "on"};
  static constexpr const char* FALSE_WORDS[] = {"0", "no", "false", "off"};
  //! The strict reading of a boolean setting: a missing or empty value gives Default; any other
  //! value must be one of TRUE_WORDS or FALSE_WORDS, or EConvertError names the key, the value and
  //! the file (a misspelt "yes" must not switch a setting off unnoticed).
  bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Key) const;
  //! Key names of Section, in file order.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  std::vector<std::string> ReadSections() const;

  //! Creates the section (and a file's file) when missing. A file raises EInOutError when it cannot be
  //! written.
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int64_t Value);
  //! Booleans are written as "1" and "0".
  void WriteBool(const std::string& Section, const std::string& Key, bool Value);
  void DeleteKey(const std::string& Section, const std::string& Key);
  void EraseSection(const std::string& Section);

  //! Mode bits for files this object creates or rewrites (0600 for files that may hold a password).
  //! Without it a rewritten file keeps its mode and a new one gets 0644.
  void SetFileMode(unsigned Mode) {
    FMode = Mode;
    FModeGiven = true;
  }

private:
  //! The content reads see: the document, else the file read now into Scratch.
  const TIniDocument& Content(TIniDocument& Scratch) const;
  //! Applies Change to the content (the document, else the file, rewritten when Change answers true).
  template <class F>
  void Change(F&& Change);

  std::string FFileName;
  unsigned FMode = 0644;
  bool FModeGiven = false;
  std::optional<TIniDocument> FDoc;
  bool FChanged = false;
  //! Why the file behind a document could not be read; UpdateFile raises it.
  std::string FReadError;
};
