#include "gui/main/GuiEntry.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>
#include <memory>

#include "app/XmlToDB.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/run/IterativeConverter.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/dbtree/DBInfoDlg.h"
#include "gui/main/BatchFileDlg.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/HelpBrowser.h"
#include "gui/main/KeyboardAccess.h"
#include "gui/main/LoadOptionDlg.h"
#include "gui/main/MainForm.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/main/TaskDialogs.h"
#include "gui/main/WindowFitter.h"
#include "gui/sql/SqlForm.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "gui/wizard/ConvertWizard.h"
#include "gui/wizard/SessionSaveDlg.h"
#include "gui/wizard/WizardClasses.h"
#include "logon/SSHConnection.h"
#include "platform/ErrorReport.h"
#include "tablecreate/CreateTableCommand.h"

namespace {

// Exceptions that escape a slot end here instead of ending the program.
class TGuiApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
      ShowException(activeWindow(), E, "TGuiApplication.notify");
    }
    return false;
  }
};

// The core's hooks into the interface, for the life of the main window.
class THandlers {
public:
  THandlers(TDBLogon* Logon, TLogonBatchFileCreator* BatchCreator) : FLogon(Logon), FBatchCreator(BatchCreator) {
    SetErrorReportHandler([](const std::string& Message) {
      TMessageService::Error(QApplication::activeWindow(), QString::fromStdString(Message));
    });
    SetSSHHostKeyConfirmer([](const std::string& Question) {
      // A logon opens its tunnel off the window's thread; the question is asked on the window's
      // thread, which keeps processing events while a logon runs or is settled.
      bool Ok = false;
      auto Ask = [&] { Ok = TMessageService::Confirm(QApplication::activeWindow(), QString::fromStdString(Question)); };
      if (QThread::currentThread() == qApp->thread())
        Ask();
      else
        QMetaObject::invokeMethod(qApp, Ask, Qt::BlockingQueuedConnection);
      return Ok;
    });
    SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
    SetCreateTableDlgFactory([] { return std::make_unique<TCreateTableDlg>(); });
    if (FLogon) FLogon->SetLogonForm(std::make_unique<TOracleLogonDialog>());
    if (FBatchCreator)
      FBatchCreator->DialogMaker = [] {
        // The written script goes to a new task, then the task list shows it.
        return std::make_unique<TLogonBatchFileCreateDlg>([](const std::string& BatchFile) {
          TNewTaskWizard(QString::fromStdString(BatchFile), QApplication::activeWindow()).exec();
          TTaskListForm(QApplication::activeWindow()).exec();
        });
      };
  }
  ~THandlers() {
    if (FBatchCreator) FBatchCreator->DialogMaker = nullptr;
    if (FLogon) FLogon->SetLogonForm(nullptr);
    SetCreateTableDlgFactory(nullptr);
    SetProcessMessagesHandler(nullptr);
    SetSSHHostKeyConfirmer(nullptr);
    SetErrorReportHandler(nullptr);
  }
  THandlers(const THandlers&) = delete;
  THandlers& operator=(const THandlers&) = delete;

private:
  TDBLogon* FLogon;
  TLogonBatchFileCreator* FBatchCreator;
};

void RunMainWindow(TXmlToDB& App) {
  static char ProgramName[] = "tavrolin";
  static char* Argv[] = {ProgramName, nullptr};
  int Argc = 1;
  TGuiApplication Application(Argc, Argv);
  QApplication::setApplicationName("Tavrolin");
  TWindowFitter::Install();
  TKeyboardAccess::Install();
  THelpBrowser::Install();
  TDBObjectFactory* Factory = App.DestDBObjectFactory();
  THandlers Handlers(Factory ? Factory->GetLogon() : nullptr, App.LogonBatchFileCreator());
  RegisterGuiClasses();
  RegisterWizardClasses();
  TSessionSaveUI SessionUI;
  TSessionManager* Manager = App.SessionManager();
  if (Manager) Manager->SetUI(&SessionUI);
  TMainFormScreens Screens;
  InstallQueryScreens(Screens);
  if (Manager && App.SessionObjectFactory()) {
    TConvertSessionObjectFactory* SessionFactory = App.SessionObjectFactory();
    Screens.RunImportWizard = [SessionFactory, Manager](bool NTo1, const std::string& SourceFrom) {
      RunImportWizard(*SessionFactory, *Manager, NTo1, SourceFrom, QApplication::activeWindow());
    };
    Screens.OpenSession = [SessionFactory, Manager](const std::string& FileName, bool NTo1) {
      OpenSessionInWizard(*SessionFactory, *Manager, FileName, NTo1, QApplication::activeWindow());
    };
  }
  Screens.ShowSettings = [&App](QWidget*) {
    std::unique_ptr<TObject> Dialog = App.NewLoadOptionDlg();
    if (auto* D = dynamic_cast<QDialog*>(Dialog.get())) D->exec();
  };
  Screens.CreateBatchFile = [&App](QWidget*) {
    if (TLogonBatchFileCreator* Creator = App.LogonBatchFileCreator()) Creator->CreateBatchFile();
  };
  Screens.ShowScheduledTasks = [](QWidget* Parent) { TTaskListForm(Parent).exec(); };
  Screens.ShowDatabaseInformation = [&App](QWidget* Parent) {
    std::string Source, Dest;
    // The version texts are asked of the server off the window's thread.
    TDBObjectFactory* const DestFactory = App.DestDBObjectFactory();
    RunOffWindowThread(DestFactory ? DestFactory->GetConnection() : nullptr, [&] {
      App.SourceDBInfo(Source);
      App.DestDBInfo(Dest);
    });
    TDBInfoDlg(Source, Dest, Parent).exec();
  };
  TMainForm MainForm(Factory, Screens);
  MainForm.show();
  QApplication::exec();
  if (Manager) Manager->SetUI(nullptr);
}

}  // namespace

bool GuiDisplayAvailable(const char*& Reason) {
  for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* Value = std::getenv(Name);
    if (Value && *Value) return true;
  }
  Reason = "no display is available for the main window (DISPLAY is not set)";
  return false;
}

void InstallGuiEntry() { TXmlToDB::SetGuiEntry(RunMainWindow); }
