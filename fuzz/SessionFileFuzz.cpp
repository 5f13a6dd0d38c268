// Session files. The input is the text of a session file. As an INI document: reading what it writes
// gives the same sections, names and values, and changing one value changes only that value. As a
// whole session: it loads (or is refused with the program's message); a loaded session saved again
// loads again into the same session.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "app/AppClasses.h"
#include "dest/oracle/DestOptions.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "platform/IniDocument.h"
#include "support/FuzzSupport.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

using TValues = std::map<std::tuple<std::string, std::string>, std::string>;

//! Every value the document answers, by section and name compared as the document compares them.
TValues ValuesOf(const TIniDocument& Doc) {
  TValues Out;
  for (const std::string& S : Doc.ReadSections())
    for (const std::string& N : Doc.ReadNames(S))
      Out[{TextUtil::FoldCase(S), TextUtil::FoldCase(N)}] = Doc.ReadString(S, N, "");
  return Out;
}

TIniDocument Reparsed(const TIniDocument& Doc) {
  TIniDocument Again;
  Again.Parse(Doc.Text());
  return Again;
}

void AsIniDocument(const std::string& Text) {
  TIniDocument Doc;
  Doc.Parse(Text);
  const TValues Before = ValuesOf(Doc);
  FUZZ_CHECK(ValuesOf(Reparsed(Doc)) == Before);
  if (Before.empty()) return;

  const auto& Key = Before.begin()->first;
  const auto& [Section, Name] = Key;
  const std::string NEW_VALUE = "fuzz value";
  Doc.WriteString(Section, Name, NEW_VALUE);
  TValues Expected = Before;
  Expected[Key] = NEW_VALUE;
  FUZZ_CHECK(ValuesOf(Reparsed(Doc)) == Expected);
}

//! True when the session's field map names a field with a "=" or names a field twice. The field map
//! keeps formats and null-if texts in name=value lists under the field's name, where such a name does
//! not find its own entry, so these sessions are left out of the check that a saved session loads
//! back the same.
bool FieldNamesAreNoKeys(TConvertSession& Session) {
  const auto* Dest = dynamic_cast<const TDestOptions*>(Session.DestSetOptions().CurrentDestOptions());
  if (!Dest) return false;
  std::set<std::string> Seen;
  for (int I = 0; I < Dest->FieldCount(); ++I) {
    const std::string Name = Dest->FieldName(I);
    if (Name.find('=') != std::string::npos || !Seen.insert(TextUtil::FoldCase(Name)).second) return true;
  }
  return false;
}

//! Empties the update key of a session whose load type is not Update or Upsert. Only those load types
//! use the key, so only they save it: with another load type a key read from the file is not written
//! back, and a saved session is compared with the loaded one in what it saves.
void DropUnusedUpdateKey(TConvertSession& Session) {
  auto* Dest = dynamic_cast<TTableDestOptions*>(Session.DestSetOptions().CurrentDestOptions());
  if (!Dest) return;
  TDestTableOptions& Table = Dest->TableOptions();
  if (!IsKeyedLoad(Table.LoadType)) Table.UpdateKey.clear();
}

void AsSession(const std::string& Text) {
  static const bool Registered = (FuzzSupport::IsolateUserFolders(), RegisterAllClasses(), true);
  (void)Registered;
  static TXmlToDBSessionObjectFactory Factory;
  static const std::string File = FuzzSupport::ScratchFile("input.xif");
  static const std::string Saved = FuzzSupport::ScratchFile("saved.xif");
  static const std::string Folder = [] {
    const std::string F = FuzzSupport::ScratchFile("folder");
    std::filesystem::create_directories(F + "/sub");
    FuzzSupport::WriteFile(F + "/a.xml", "<r><o><t>1</t></o></r>");
    FuzzSupport::WriteFile(F + "/sub/b.xml", "<r/>");
    return F;
  }();
  // Loading reads what some settings name: a folder session lists its folder, a source file is read
  // for its columns, a source URL is downloaded. Folders and files named are replaced by small ones of
  // this process and URLs are dropped, so that no input reads, walks, fetches or writes the machine's
  // files.
  TIniDocument Doc;
  Doc.Parse(Text);
  for (const std::string& S : Doc.ReadSections()) {
    if (Doc.ValueExists(S, "DataFolder")) Doc.WriteString(S, "DataFolder", Folder);
    for (const char* Key : {"SourceFile", "DataFile"})
      if (Doc.ValueExists(S, Key)) Doc.WriteString(S, Key, Folder + "/a.xml");
    while (Doc.DeleteValue(S, "SourceUrl")) {
    }
  }
  FuzzSupport::WriteFile(File, Doc.Text());
  std::unique_ptr<TConvertSession> Session;
  try {
    Session = Factory.LoadConvertSession(File);
    (void)Session->GetDescription();
    (void)Session->ItemCount();
    (void)Session->IsEmpty();
  } catch (const Exception&) {
    return;
  }
  FuzzSupport::WriteFile(Saved, "");
  Session->SaveModels(Saved);
  std::unique_ptr<TConvertSession> Again = Factory.LoadConvertSession(Saved);
  DropUnusedUpdateKey(*Session);
  if (!FieldNamesAreNoKeys(*Session)) FUZZ_CHECK(Again->SameAs(*Session));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  AsIniDocument(Text);
  AsSession(Text);
  return 0;
}
