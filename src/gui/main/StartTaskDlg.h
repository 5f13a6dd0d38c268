#pragma once
// "Start a task - Tavrolin": links to the two wizards and the two session kinds, the recent sessions
// of each kind, and the start switch. The main window gives the commands; the dialog runs one and
// closes.
#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QMenu;

//! The start switch: "NotShowLaunch" under the program's key, "-1" (do not show) or "0" (show).
class TStartSwitch {
public:
  static constexpr const char* VALUE_NAME = "NotShowLaunch";
  //! Reads the switch (a missing value is created empty); empty or unreadable text means "show".
  static bool ShowOnStart();
  //! Stores the switch: "-1" when NotShow, else "0".
  static void SetNotShow(bool NotShow);
};

class TStartTaskDlg : public QDialog {
  Q_OBJECT
public:
  struct TCommands {
    std::function<void()> Import1To1;
    std::function<void()> ImportNTo1;
    std::function<void()> Open1To1Session;
    std::function<void()> OpenNTo1Session;
    //! Opens the session file; true for an N-to-1 session.
    std::function<void(const std::string& FileName, bool NTo1)> OpenSessionFile;
  };

  static constexpr const char* SESSION_LIST_KEY = "Software\\Corvanti\\Tavrolin\\SessionList";
  static constexpr const char* NTO1_SESSION_LIST_KEY = "Software\\Corvanti\\Tavrolin\\NTo1SessionList";

  //! ShowOnStart is the switch as read at start-up.
  TStartTaskDlg(TCommands Commands, bool ShowOnStart, QWidget* Parent = nullptr);

  QMenu* FileSessionsMenu() const { return FpmFileSessions; }
  QMenu* FolderSessionsMenu() const { return FpmFolderSessions; }

private:
  //! Runs Command after closing the dialog.
  void Run(const std::function<void()>& Command);
  void FillSessionMenu(QMenu* Menu, const char* Key, bool NTo1);

  TCommands FCommands;
  QMenu* FpmFileSessions;
  QMenu* FpmFolderSessions;
};
