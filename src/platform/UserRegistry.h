#pragma once
// The current user's settings store, in place of a registry: one INI file
// ($XDG_CONFIG_HOME/Corvanti/registry.ini) with one section per key path, such as
// [Software\Corvanti\Tavrolin\SessionList]. Key paths and value names compare without regard to
// case. Every change rewrites the file atomically (temporary file + rename) with mode 0600, under a
// lock shared with other processes of the program, so a cron run and the GUI never lose each
// other's values. Values may hold any text (line breaks and edge blanks are escaped in the file).
#include <string>
#include <utility>
#include <vector>

//! The program's key under the current user: recent lists and dialog switches live below it.
inline constexpr const char* APP_REGISTRY_KEY = "Software\\Corvanti\\Tavrolin";

class TUserRegistry {
public:
  //! Path of the store's file (not created until the first write).
  static std::string FileName();

  static bool KeyExists(const std::string& Key);
  //! Creates the key (an empty section) when missing.
  static void CreateKey(const std::string& Key);
  //! Removes the key, its values and all its subkeys.
  static void DeleteKey(const std::string& Key);
  //! Names of the direct subkeys of Key, in the order they were first created.
  static std::vector<std::string> GetKeyNames(const std::string& Key);
  //! Names of the values of Key, in the order they were first written.
  static std::vector<std::string> GetValueNames(const std::string& Key);

  static bool ValueExists(const std::string& Key, const std::string& Name);
  //! The value's text, or Default when the key or the value is missing. Creates nothing.
  static std::string ReadString(const std::string& Key, const std::string& Name, const std::string& Default = "");
  //! Creates the key when missing. Raises EInOutError when the store cannot be written.
  static void WriteString(const std::string& Key, const std::string& Name, const std::string& Value);
  //! True when the value existed.
  static bool DeleteValue(const std::string& Key, const std::string& Name);

  //! Names and texts of the values of Key, in the order they were first written, in one read of the
  //! store; the key is created when missing (as a key opened for reading is).
  static std::vector<std::pair<std::string, std::string>> OpenValues(const std::string& Key);
  //! Writes the values (name, text) into Key, created when missing, in one rewrite of the store (none
  //! when every value holds its text already); values not named stay. Raises EInOutError when the
  //! store cannot be written.
  static void WriteValues(const std::string& Key, const std::vector<std::pair<std::string, std::string>>& Values);
};

//! Opens (and creates) Key; returns the value's text. A missing value is created with an empty text
//! and the empty text is returned.
std::string ReadRegString(const std::string& Key, const std::string& ValueName);
void WriteRegString(const std::string& Key, const std::string& ValueName, const std::string& Text);
