#pragma once
// Saving a session from the graphical side: whether a changed session should be saved, the check
// of the "Save Session" dialog (bare names go to the documents folder, a default extension, the file
// must be creatable), and the flow from the save dialog to the batch-file dialog. The dialogs
// themselves belong to the GUI; the core reaches them through TSessionUI.
#include <functional>
#include <memory>
#include <string>

#include "text/Object.h"

class TTaskSession;
class TBatchFileCreator;
class TDBLogonOption;

//! Section of a session file that holds the destination logon a headless run logs on with.
inline constexpr const char* TARGET_LOGON_SECTION = "TargetDB";

//! True when the session has no file name, or when a fresh session of its type loaded from its file
//! differs from it.
bool IsChanged(const TTaskSession& Session);
//! The session's file name, or its description when it has none.
std::string SessionPromptText(const TTaskSession& Session);
//! "Save Session (" + prompt text with every CR LF written as two blanks + ")".
std::string SessionSaveCaption(const TTaskSession& Session);

//! Answer of the save dialog's check.
struct TSessionFileCheck {
  bool Ok = false;
  std::string FileName;  //!< the completed name, written back into the dialog's edit
  std::string Message;   //!< shown when not Ok; the dialog then stays open
};

//! The check of "OK" and "Save && Make Batch File": trims the name, places a bare name (blanks as
//! "_") in the documents folder's "Tavrolin" folder, appends "." + DefaultExt when the name has no
//! extension, and creates the file (one empty line) when it does not exist yet.
TSessionFileCheck CheckSessionFileName(const std::string& FileName, const std::string& DefaultExt);

//! The name the save dialog proposes for a session that has none: "Tavrolin" under the documents
//! folder + the source's name without folder and extension (characters other than letters, digits,
//! ".", "-" and "_" as "_") + "." + the default extension, numbered "_2", "_3"... past existing files.
//! Empty when the session has no source yet.
std::string ProposeSessionFileName(const TTaskSession& Session);

//! Logon, or null when it cannot log on (null, or a required field missing): the logon a saved
//! session keeps so that a headless run can log on with it.
TDBLogonOption* LogonToSave(TDBLogonOption* Logon);
//! What the save dialog says about the logon kept with the session (LogonToSave's result): that it
//! is saved, whether its password is (only with "Save Password"), and how a headless run then logs on.
std::string SessionLogonNote(const TDBLogonOption* Logon);

//! What the save dialog is shown with and what it answers.
struct TSessionSaveDialogData {
  std::string FileName;     //!< in: the session's file name or the proposed one; out: the checked name
  std::string Filter;       //!< for the browse dialog
  std::string DefaultExt;
  std::string Description;  //!< the caption of lblSessionDesc
  std::string LogonNote;    //!< whether the logon is saved too (SessionLogonNote)
  bool BatchRequested = false;  //!< out: closed by "Save && Make Batch File"
};

//! The answer to a question about a changed session: save it, let the changes go, or go on working.
enum class TSaveChoice { Save, Discard, Cancel };

//! The dialogs this flow needs; the GUI implements it.
class TSessionUI {
public:
  virtual ~TSessionUI() = default;
  //! A question answered "Save", "Discard" or "Cancel".
  virtual TSaveChoice AskSave(const std::string& Question) = 0;
  //! Shows the "Save Session" dialog; true when it closed by "OK" or "Save && Make Batch File"
  //! after a successful CheckSessionFileName.
  virtual bool ExecuteSaveDialog(TSessionSaveDialogData& Data) = 0;
};

//! Short-lived helper around one session.
class TSessionSaver : public TObject {
public:
  //! Logon (not owned, may be null) is written into the session file's logon section on every save.
  TSessionSaver(TTaskSession& Session, TSessionUI& UI, TDBLogonOption* Logon = nullptr)
      : FSession(Session), FUI(UI), FLogon(LogonToSave(Logon)) {}
  //! The user's answer when the session holds work (it is not empty, or its source is chosen) and
  //! is changed; Discard, without a question, when there is nothing to lose.
  TSaveChoice ConfirmSave();
  //! "Save changed session now?" + CR LF + prompt text.
  TSaveChoice AskUser();
  //! Shows the save dialog (with the session's name, or the proposed one); on success saves the
  //! session into the chosen file and the logon, when there is one, into its "TargetDB" section.
  void ShowSaveDialog();
  bool BatchRequested() const { return FBatchRequested; }

private:
  TTaskSession& FSession;
  TSessionUI& FUI;
  TDBLogonOption* FLogon;
  bool FBatchRequested = false;
};

//! One per application: saving sessions and, on request, the batch file for them.
class TSessionManager : public TObject {
public:
  //! UI and BatchFileCreator are not owned; BatchFileCreator may be null.
  TSessionManager(TSessionUI* UI, TBatchFileCreator* BatchFileCreator) : FUI(UI), FBatchFileCreator(BatchFileCreator) {}
  void SetUI(TSessionUI* UI) { FUI = UI; }
  void SetBatchFileCreator(TBatchFileCreator* Creator) { FBatchFileCreator = Creator; }
  //! The destination logon saved with every session (not owned; null: none).
  void SetTargetLogon(TDBLogonOption* Logon) { FTargetLogon = Logon; }

  //! TSessionSaver::ConfirmSave; Discard without a UI.
  TSaveChoice ConfirmSave(TTaskSession& Session);
  //! The save dialog, then the batch-file dialog when it was asked for and the file exists.
  //! Answers whether the session's file exists afterwards.
  bool SaveAs(TTaskSession& Session);

private:
  TSessionUI* FUI;
  TBatchFileCreator* FBatchFileCreator;
  TDBLogonOption* FTargetLogon = nullptr;
};
