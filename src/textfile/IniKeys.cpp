/*
 * Copies the values of a user settings store entry into a one-section document, and copies the
 * section back again.
 */
#include "textfile/IniKeys.h"

#include "platform/UserRegistry.h"

TMyIniFile ReadStoreEntry(const std::string& Key) {
  TMyIniFile Entry = TMyIniFile::Empty(TUserRegistry::FileName());
  for (const auto& [Name, Value] : TUserRegistry::OpenValues(Key)) Entry.WriteString(STORE_ENTRY_SECTION, Name, Value);
  return Entry;
}

void WriteStoreEntry(const TMyIniFile& Entry, const std::string& Key) {
  std::vector<std::pair<std::string, std::string>> Values;
  // Each name in the section is read with "" as its default, and all pairs go to the store in one
  // WriteValues call.
  for (const std::string& Name : Entry.ReadSection(STORE_ENTRY_SECTION))
    Values.emplace_back(Name, Entry.ReadString(STORE_ENTRY_SECTION, Name, ""));
  TUserRegistry::WriteValues(Key, Values);
}
