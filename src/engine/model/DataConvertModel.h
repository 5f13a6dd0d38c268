#pragma once
// Base of every option object of an import: it saves and loads its keys in one section of a session
// file (INI text), compares itself with another object of its class and describes itself for the log.
#include <string>
#include <vector>

#include "text/Object.h"

class TMyIniFile;
template <class T>
struct TIniKey;

class TDataConvertModel : public TObject {
public:
  virtual ~TDataConvertModel() = default;

  //! Writes this object's keys into Section of the session document Ini; other keys stay.
  virtual void Save(TMyIniFile& Ini, const std::string& Section) = 0;
  //! Reads this object's keys from Section of Ini; a missing key gives that key's default.
  virtual void Load(const TMyIniFile& Ini, const std::string& Section) = 0;
  //! Save into the INI file FileName, read once and written once; other keys of the file stay.
  void SaveToFile(const std::string& FileName, const std::string& Section);
  //! Load from the INI file FileName, read once.
  void LoadFromFile(const std::string& FileName, const std::string& Section);
  //! True when Other (of the same class) holds equal settings.
  virtual bool SameAs(const TDataConvertModel& Other) const = 0;
  //! Called by the owner right after LoadFromFile.
  virtual void AfterLoad() {}
  //! One line for the log: "DataConvertModel class " + ClassName().
  virtual std::string GetDescription() const { return "DataConvertModel class " + ClassName(); }

  //! The main section of a session file: the first of "[load]", "[unload]", "[import]", "[export]",
  //! "[convert]" found anywhere in the lower-cased text gives "Load", "Unload", "Import", "Export",
  //! "Convert"; none (or an unreadable file) gives "".
  static std::string DetectSection(const std::string& FileName);
  static std::string DetectSection(const TMyIniFile& Ini);
};
