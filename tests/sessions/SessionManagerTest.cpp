#include "sessions/SessionManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/session/TaskSession.h"
#include "logon/DBLogonOption.h"
#include "logon/UserFoldersEnv.h"
#include "platform/AppFolders.h"
#include "sessions/BatchFile.h"
#include "sessions/ConvertSessionSaveLoadAgent.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// A session with one setting, stored in its main section: enough to drive saving, change
// detection and the recent list through the real session base class.
class TTestSession : public TTaskSession {
public:
  TTestSession() : TTaskSession({"SessionList", "1 To 1 Xml Import Session (*.xif)|*.xif", "xif", "Load"}) {}
  std::string Value;
  std::string Source;
  std::string Description = "From : orders.xml\r\nTo : ORDERS";
  std::string SourceName() const override { return Source; }

  void SaveToFile(const std::string& F) override {
    TTaskSession::SaveToFile(F);
    SaveModels(F);
  }
  void LoadFromFile(const std::string& F) override {
    TTaskSession::LoadFromFile(F);
    Value = TMyIniFile(F).ReadString("Load", "Value", "");
  }
  bool SameAs(const TTaskSession& O) const override { return Value == static_cast<const TTestSession&>(O).Value; }
  void SaveModels(const std::string& F) override { TMyIniFile(F).WriteString("Load", "Value", Value); }
  int ItemCount() const override { return 1; }
  bool IsEmpty() const override { return FileName().empty() && Value.empty(); }
  std::unique_ptr<TTaskSession> NewSession() const override { return std::make_unique<TTestSession>(); }
  std::string GetDescription() const override { return Description; }
};

// Plays the user: answers questions and the save dialog as told, and records what it was shown.
class TScriptedUI : public TSessionUI {
public:
  TSaveChoice Answer = TSaveChoice::Save;
  bool DialogOk = true;
  bool Batch = false;
  std::string TypedName;
  std::vector<std::string> Questions;
  TSessionSaveDialogData Shown;

  TSaveChoice AskSave(const std::string& Q) override {
    Questions.push_back(Q);
    return Answer;
  }
  bool ExecuteSaveDialog(TSessionSaveDialogData& Data) override {
    Shown = Data;
    if (!DialogOk) return false;
    TSessionFileCheck C = CheckSessionFileName(TypedName, Data.DefaultExt);
    if (!C.Ok) return false;
    Data.FileName = C.FileName;
    Data.BatchRequested = Batch;
    return true;
  }
};

// Records CreateBatchFileFor through a dialog that only notes its file names.
class TNoteDialog : public TBatchFileDialog {
public:
  explicit TNoteDialog(std::vector<std::string>& Notes) : FNotes(Notes) {}
  void SetLogons(TDBLogonOption*, TDBLogonOption*) override {}
  void SetSessionKey(const std::string&) override {}
  void SetFileNames(const std::string& S, const std::string& L, const std::string& B) override {
    FNotes.push_back(S + "|" + L + "|" + B);
  }
  bool Execute() override { return true; }

private:
  std::vector<std::string>& FNotes;
};

struct TNameCase {
  std::string Typed;     // "{tmp}" stands for the test's temporary folder, "{docs}" for Documents/Tavrolin
  std::string Expected;  // empty: the check fails
  std::string Message;   // expected message when it fails ("{name}" = the completed name)
};

std::string Expand(std::string S, const std::string& Tmp) {
  size_t P;
  while ((P = S.find("{tmp}")) != std::string::npos) S.replace(P, 5, Tmp);
  while ((P = S.find("{docs}")) != std::string::npos) S.replace(P, 6, DocumentsFolder() + "/Tavrolin");
  return S;
}

TEST(SessionSaveCheck, NamesCompletedAndTestedWithoutAFileLeft) {
  TTempDir Dir;
  const std::string Tmp = Dir.Path().string();
  fs::create_directories(Dir.Path() / "x");
  fs::create_directories(Dir.Path() / "my dir");
  WriteFile(Dir.File("x/existing.xif"), "[Load]\nValue=1\n");
  const TNameCase Cases[] = {
      {"my import", "{docs}/my_import.xif", ""},
      {"  report  ", "{docs}/report.xif", ""},
      {"{tmp}/x/a", "{tmp}/x/a.xif", ""},
      {"{tmp}/x/a.txt", "{tmp}/x/a.txt", ""},
      {"{tmp}/my dir/my import", "{tmp}/my dir/my import.xif", ""},
      {"{tmp}/x/existing.xif", "{tmp}/x/existing.xif", ""},
      {"", "", "Please choose/enter Sessoin file."},
      {"   ", "", "Please choose/enter Sessoin file."},
      {"{tmp}/missing/a", "", "Can not create Session file \"{tmp}/missing/a.xif\": No such file or directory, please select another file."},
  };
  for (const auto& C : Cases) {
    TSessionFileCheck R = CheckSessionFileName(Expand(C.Typed, Tmp), "xif");
    if (C.Expected.empty()) {
      EXPECT_FALSE(R.Ok) << C.Typed;
      EXPECT_EQ(R.Message, Expand(C.Message, Tmp)) << C.Typed;
      continue;
    }
    EXPECT_TRUE(R.Ok) << C.Typed << ": " << R.Message;
    EXPECT_EQ(R.FileName, Expand(C.Expected, Tmp));
    // The test of a new name leaves no file behind (the save makes it).
    EXPECT_EQ(fs::exists(R.FileName), R.FileName == Dir.File("x/existing.xif")) << R.FileName;
  }
  EXPECT_EQ(ReadFile(Dir.File("x/existing.xif")), "[Load]\nValue=1\n");  // an existing file is not touched
}

TEST(SessionSaveFlow, SaveAsSavesIntoDocumentsAndKeepsBak) {
  TScriptedUI UI;
  TSessionManager Manager(&UI, nullptr);
  TTestSession S;
  S.Value = "first";
  UI.TypedName = "my import";
  EXPECT_TRUE(Manager.SaveAs(S));
  const std::string File = DocumentsFolder() + "/Tavrolin/my_import.xif";
  EXPECT_EQ(S.FileName(), File);
  EXPECT_EQ(UI.Shown.Description, "Save Session (From : orders.xml  To : ORDERS)");
  EXPECT_EQ(UI.Shown.DefaultExt, "xif");
  EXPECT_EQ(TMyIniFile(File).ReadString("Load", "Value", ""), "first");
  // A session saved for the first time had no earlier file to keep.
  EXPECT_FALSE(fs::exists(File + ".bak"));

  // Saving again over the file leaves the previous content in ".bak".
  S.Value = "second";
  UI.TypedName = File;
  EXPECT_TRUE(Manager.SaveAs(S));
  EXPECT_EQ(UI.Shown.FileName, File);
  EXPECT_EQ(UI.Shown.Description, "Save Session (" + File + ")");
  EXPECT_EQ(TMyIniFile(File + ".bak").ReadString("Load", "Value", ""), "first");
  EXPECT_EQ(TMyIniFile(File).ReadString("Load", "Value", ""), "second");
}

TEST(SessionSaveFlow, ConfirmSaveAsksOnlyForChangedSessions) {
  TTempDir Dir;
  TScriptedUI UI;
  TSessionManager Manager(&UI, nullptr);

  TTestSession Empty;  // brand-new, nothing described: nothing is asked
  EXPECT_EQ(Manager.ConfirmSave(Empty), TSaveChoice::Discard);
  EXPECT_TRUE(UI.Questions.empty());
  // Only its source chosen (a file loaded on the first page), it is work that a close would lose.
  Empty.Source = "orders.xml";
  EXPECT_EQ(Manager.ConfirmSave(Empty), TSaveChoice::Save);
  ASSERT_EQ(UI.Questions.size(), 1u);
  UI.Questions.clear();

  TTestSession S;
  S.Value = "v";
  S.SaveToFile(Dir.File("a.xif"));
  EXPECT_FALSE(IsChanged(S));
  EXPECT_EQ(Manager.ConfirmSave(S), TSaveChoice::Discard);  // loaded or saved and unchanged: nothing is asked
  EXPECT_TRUE(UI.Questions.empty());

  S.Value = "changed";
  EXPECT_TRUE(IsChanged(S));
  EXPECT_EQ(Manager.ConfirmSave(S), TSaveChoice::Save);
  ASSERT_EQ(UI.Questions.size(), 1u);
  EXPECT_EQ(UI.Questions[0], "Save changed session now?\r\n" + Dir.File("a.xif"));
  for (TSaveChoice Answer : {TSaveChoice::Discard, TSaveChoice::Cancel}) {
    UI.Answer = Answer;
    EXPECT_EQ(Manager.ConfirmSave(S), Answer);
  }

  TTestSession New;
  New.Value = "x";
  UI.Answer = TSaveChoice::Save;
  EXPECT_EQ(Manager.ConfirmSave(New), TSaveChoice::Save);
  EXPECT_EQ(UI.Questions.back(), "Save changed session now?\r\nFrom : orders.xml\r\nTo : ORDERS");
}

TEST(SessionSaveFlow, BatchDialogOnlyAfterSuccessfulSaveWithRequest) {
  TTempDir Dir;
  std::vector<std::string> Notes;
  TLogonBatchFileCreator Creator;
  Creator.DialogMaker = [&] { return std::make_unique<TNoteDialog>(Notes); };
  TScriptedUI UI;
  TSessionManager Manager(&UI, &Creator);
  TTestSession S;
  S.Value = "v";

  UI.DialogOk = false;  // "Cancel"
  UI.Batch = true;
  EXPECT_FALSE(Manager.SaveAs(S));
  EXPECT_TRUE(Notes.empty());

  UI.DialogOk = true;
  UI.TypedName = Dir.File("orders.xif");
  EXPECT_TRUE(Manager.SaveAs(S));
  ASSERT_EQ(Notes.size(), 1u);
  EXPECT_EQ(Notes[0], Dir.File("orders.xif") + "|" + Dir.File("orders.log") + "|" + Dir.File("orders.sh"));

  UI.Batch = false;  // plain "OK"
  EXPECT_TRUE(Manager.SaveAs(S));
  EXPECT_EQ(Notes.size(), 1u);
}

// A wizard page bound to the test session's one setting.
class TValuePage : public TSessionController {
public:
  explicit TValuePage(TTestSession& S) : FSession(S) {}
  std::string Shown;  // what the page's control holds
  bool Complete = true;
  bool Fail = false;
  int Validations = 0;
  void LoadSessionOptions() override { Shown = FSession.Value; }
  void SaveSessionOptions() override {
    if (Fail) throw Exception("control lost");
    FSession.Value = Shown;
  }
  bool Validate() override {
    ++Validations;
    return Complete;
  }

private:
  TTestSession& FSession;
};

TEST(SessionSaveFlow, WizardCloseAndSave) {
  TTempDir Dir;
  TTestSession S;
  S.Value = "stored";
  S.SaveToFile(Dir.File("w.xif"));
  TTestSession W;
  TValuePage Page(W);
  TConvertSessionFormMapper Mapper;
  Mapper.AddController(&Page);
  TScriptedUI UI;
  TSessionManager Manager(&UI, nullptr);
  TConvertSessionSaveLoadAgent Agent(W, Mapper, Manager);

  Agent.LoadSession(Dir.File("w.xif"));
  EXPECT_EQ(Page.Shown, "stored");
  EXPECT_TRUE(Agent.CloseQuery());  // unchanged: nothing asked
  EXPECT_TRUE(UI.Questions.empty());

  Page.Shown = "edited";
  Page.Complete = false;
  EXPECT_FALSE(Agent.CloseQuery());  // Yes, but a page is incomplete: the wizard stays open
  ASSERT_EQ(UI.Questions.size(), 1u);
  EXPECT_EQ(UI.Questions[0], "Save changed session now?\r\n" + Dir.File("w.xif"));
  EXPECT_FALSE(Agent.SaveSession());  // explicit save refused by the page as well
  EXPECT_EQ(TMyIniFile(Dir.File("w.xif")).ReadString("Load", "Value", ""), "stored");

  Page.Complete = true;
  // "Cancel" keeps the wizard and its changes; so does a save dialog left by "Cancel".
  UI.Answer = TSaveChoice::Cancel;
  EXPECT_FALSE(Agent.CloseQuery());
  UI.Answer = TSaveChoice::Save;
  UI.DialogOk = false;
  EXPECT_FALSE(Agent.CloseQuery());
  EXPECT_EQ(TMyIniFile(Dir.File("w.xif")).ReadString("Load", "Value", ""), "stored");
  UI.DialogOk = true;
  UI.TypedName = Dir.File("w.xif");
  EXPECT_TRUE(Agent.CloseQuery());
  EXPECT_EQ(TMyIniFile(Dir.File("w.xif")).ReadString("Load", "Value", ""), "edited");
  // "Discard" closes without writing.
  Page.Shown = "dropped";
  UI.Answer = TSaveChoice::Discard;
  EXPECT_TRUE(Agent.CloseQuery());
  EXPECT_EQ(TMyIniFile(Dir.File("w.xif")).ReadString("Load", "Value", ""), "edited");
  UI.Answer = TSaveChoice::Save;

  Page.Fail = true;  // an error closes the wizard; it is logged
  EXPECT_TRUE(Agent.CloseQuery());
  EXPECT_THROW(Mapper.SaveSessionOptions(), Exception);
}

TEST(RecentSessions, EleventhPushesOutTheOldest) {
  TTempDir Dir;
  TTestSession S;
  S.Value = "v";
  for (int I = 1; I <= 11; ++I) S.SaveToFile(Dir.File("s" + std::to_string(I) + ".xif"));
  std::vector<std::string> Items = S.RecentList().Items();
  ASSERT_EQ(Items.size(), 10u);
  EXPECT_EQ(Items.front(), Dir.File("s11.xif"));
  EXPECT_EQ(Items.back(), Dir.File("s2.xif"));
  // Opening one already listed moves it to the front without growing the list.
  TTestSession L;
  L.LoadFromFile(Dir.File("s5.xif"));
  Items = S.RecentList().Items();
  ASSERT_EQ(Items.size(), 10u);
  EXPECT_EQ(Items.front(), Dir.File("s5.xif"));
  EXPECT_EQ(Items[1], Dir.File("s11.xif"));
}

}  // namespace

TEST(SessionSaveProposal, NameFromTheSource) {
  const std::string Docs = DocumentsFolder() + "/Tavrolin/";
  fs::create_directories(Docs);
  WriteFile(Docs + "taken.xif", "[Load]\n");
  WriteFile(Docs + "taken_2.xif", "[Load]\n");
  const struct {
    std::string Source, Expected;
  } Cases[] = {
      {"/data/invoices 2024.xml", Docs + "invoices_2024.xif"},
      {"/data/export.v2.xml", Docs + "export.v2.xif"},
      {"https://example.org/feeds/orders.xml?day=1", Docs + "orders.xif"},
      {"/data/exports/", Docs + "exports.xif"},
      {"/data/taken.xml", Docs + "taken_3.xif"},  // never proposes a file that exists
      {"", ""},
  };
  for (const auto& C : Cases) {
    TTestSession S;
    S.Source = C.Source;
    EXPECT_EQ(ProposeSessionFileName(S), C.Expected) << C.Source;
  }
  // The save dialog is shown with the proposal; a session with a file name keeps its own.
  TScriptedUI UI;
  TSessionManager Manager(&UI, nullptr);
  TTestSession S;
  S.Source = "/data/invoices.xml";
  UI.DialogOk = false;
  EXPECT_FALSE(Manager.SaveAs(S));
  EXPECT_EQ(UI.Shown.FileName, Docs + "invoices.xif");
}

// A session saved with OK keeps the destination logon, so that it runs headless; its password only
// with "Save Password".
TEST(SessionSaveFlow, SavedSessionKeepsTheLogon) {
  TTempDir Dir;
  TOracleDBLogonOption Logon;
  Logon.Username = "scott";
  Logon.Password = "tiger-secret";
  Logon.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
  Logon.Server = "db.example";
  Logon.Port = "1522";
  Logon.Database = "ORCL";
  TScriptedUI UI;
  TSessionManager Manager(&UI, nullptr);
  Manager.SetTargetLogon(&Logon);
  for (bool SavePassword : {false, true}) {
    Logon.SavePassword = SavePassword;
    TTestSession S;
    S.Value = "v";
    UI.TypedName = Dir.File(SavePassword ? "with.xif" : "without.xif");
    ASSERT_TRUE(Manager.SaveAs(S));
    const std::string Text = ReadFile(UI.TypedName);
    EXPECT_EQ(Text.find("tiger-secret"), std::string::npos);
    TOracleDBLogonOption Read;
    Read.LoadFromIni(UI.TypedName, "TargetDB");
    EXPECT_EQ(Read.Username, "scott");
    EXPECT_EQ(Read.ServerString(), "db.example:1522:ORCL");
    EXPECT_EQ(Read.Password, SavePassword ? "tiger-secret" : "");
    EXPECT_EQ((fs::status(UI.TypedName).permissions() & fs::perms::group_all), fs::perms::none);
    EXPECT_EQ(UI.Shown.LogonNote,
              SavePassword ? "The logon scott@db.example:1522:ORCL is saved with the session, its password encrypted "
                             "(\"Save Password\" is ticked): a headless run logs on with it."
                           : "The logon scott@db.example:1522:ORCL is saved with the session without its password "
                             "(\"Save Password\" is off): a headless run takes the password from the environment "
                             "variable TAVROLIN_ORACLE_PASSWORD.");
  }
  // Not logged on (no user): no logon section, and the dialog says how a headless run logs on then.
  Logon.Username.clear();
  TTestSession S;
  UI.TypedName = Dir.File("none.xif");
  ASSERT_TRUE(Manager.SaveAs(S));
  EXPECT_FALSE(TMyIniFile(UI.TypedName).SectionExists("TargetDB"));
  EXPECT_EQ(UI.Shown.LogonNote.rfind("No logon is saved with the session", 0), 0u) << UI.Shown.LogonNote;
}
