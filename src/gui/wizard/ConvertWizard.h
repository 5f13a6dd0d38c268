#pragma once
// The import wizards. A wizard builds, for one convert type, its pages (through the session object
// factory), the UI packages bound to them, a new session and the view configuration whose
// controllers copy between the session's option objects and the pages; then it moves between the
// pages by the rules below and finally runs the session on its convert page.
//
//   T1To1Wizard (XmlToTable):  [Url] Source Target Summary Convert
//   TNTo1Wizard (XmlSetToTable): Open Source, Source Config, Target, Summary, Convert
//
// Closing any page ends the whole wizard. The wizard owns its host dialog (and through it the
// pages), the package, the view configuration and the session.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "gui/wizard/WizardDlg.h"
#include "text/Object.h"

class QWidget;
class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertSessionViewConfiguration;
class TConvertTypeOptions;
class TConvertUIPackage;
class TOpenUrlDlg;
class TSessionManager;
class TWizardHost;

class TConvertWizard : public TObject {
public:
  ~TConvertWizard() override;
  TConvertWizard(const TConvertWizard&) = delete;
  TConvertWizard& operator=(const TConvertWizard&) = delete;

  //! The wizard of Options' convert type (1-to-1 or N-to-1), built. Factory and Manager are not
  //! owned and must outlive the wizard; Parent is the main window (may be null).
  static std::unique_ptr<TConvertWizard> Create(std::unique_ptr<TConvertTypeOptions> Options,
                                                TConvertSessionObjectFactory& Factory, TSessionManager& Manager,
                                                QWidget* Parent = nullptr);

  //! Shows the first page modally; returns when the wizard was closed.
  int Show();
  //! Loads FileName into the session and shows the summary page (or the URL page) modally.
  int LoadSession(const std::string& FileName);
  //! Shows the first page without waiting (tests, screenshots).
  void Start();
  //! Loads FileName and shows what Show would, without waiting.
  void StartLoaded(const std::string& FileName);

  //! Ends the wizard: every page closes and the modal call returns. Refused while a run goes on.
  void Close();
  bool Closed() const { return FClosed; }

  TWizardHost* Host() const { return FHost.get(); }
  TConvertSession& Session() const { return *FSession; }
  TConvertSessionViewConfiguration& Configuration() const { return *FConfiguration; }
  TConvertUIPackage& Package() const { return *FPackage; }
  const std::vector<TWizardDlg*>& Pages() const { return FPages; }
  const TWizardSteps::TSteps& Steps() const { return FSteps; }
  TWizardDlg* TargetPage() const { return FTargetPage; }
  TSummaryDlg* SummaryPage() const { return FSummaryPage; }
  TConvertDlg* ConvertPage() const { return FConvertPage; }
  TWizardDlg* CurrentPage() const;

protected:
  TConvertWizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
                 TSessionManager& Manager, QWidget* Parent);

  // Virtual operations in their fixed order.
  virtual void CreateSourcePages() = 0;
  virtual void CreateMorePages() {}
  virtual void FillSteps() = 0;
  virtual void BindPages() = 0;
  virtual void PrepareSession() {}
  virtual void PrepareUI() {}
  //! The target page's "Next": validates the destination and the field map, commits the field map,
  //! gives the session to the summary page and shows it.
  virtual void TargetNext();
  //! After a session was loaded: the summary page.
  virtual void ShowLoaded();

  //! Builds the wizard (the steps after the constructor).
  void Build();
  //! A page from the factory's dialog table, appended to the page list.
  TWizardDlg* NewPage(const std::string& ItemType, const std::string& DlgType);
  void AddPage(TWizardDlg* Page);
  void ShowPage(TWizardDlg* Page);
  //! The summary page's "Next": shows the convert page and runs the session.
  void Run();
  //! The target page's "Propose Tables..." of a session with related tables: the proposed model's
  //! statements in their dialog; once they have created the tables (off the window's thread), the
  //! session takes the model and the target page shows it.
  void ProposeTables();
  void AddStep(const std::string& Name, const std::string& Comment) { FSteps.emplace_back(Name, Comment); }

  std::unique_ptr<TConvertTypeOptions> FConvertTypeOptions;
  TConvertSessionObjectFactory& FFactory;
  TSessionManager& FManager;
  std::unique_ptr<TWizardHost> FHost;
  std::unique_ptr<TConvertSession> FSession;
  std::unique_ptr<TConvertUIPackage> FPackage;
  std::unique_ptr<TConvertSessionViewConfiguration> FConfiguration;
  std::vector<TWizardDlg*> FPages;  // in order; owned by the host
  TWizardSteps::TSteps FSteps;
  TWizardDlg* FTargetPage = nullptr;
  TSummaryDlg* FSummaryPage = nullptr;
  TConvertDlg* FConvertPage = nullptr;
  bool FClosed = false;
  bool FClosing = false;
  bool FCloseWhenIdle = false;
};

//! The main window's "Import" commands: a new wizard (NTo1, or 1-to-1 with SourceFrom "File" or
//! "Url") shown modally; an error while building it is shown to the user.
void RunImportWizard(TConvertSessionObjectFactory& Factory, TSessionManager& Manager, bool NTo1,
                     const std::string& SourceFrom, QWidget* Parent);
//! Opening a saved session: the wizard of its kind, loaded, at its summary (or URL) page.
void OpenSessionInWizard(TConvertSessionObjectFactory& Factory, TSessionManager& Manager, const std::string& FileName,
                         bool NTo1, QWidget* Parent);

class T1To1Wizard : public TConvertWizard {
public:
  T1To1Wizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
              TSessionManager& Manager, QWidget* Parent);
  TOpenUrlDlg* UrlPage() const { return FUrlPage; }
  TWizardDlg* SourcePage() const { return FSourcePage; }

protected:
  void CreateSourcePages() override;
  void FillSteps() override;
  void BindPages() override;
  void ShowLoaded() override;

private:
  void UrlNext();
  void SourceNext();
  bool IsUrl() const;

  TOpenUrlDlg* FUrlPage = nullptr;
  TWizardDlg* FSourcePage = nullptr;
};

class TNTo1Wizard : public TConvertWizard {
public:
  TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
              TSessionManager& Manager, QWidget* Parent);
  TWizardDlg* FolderPage() const { return FFolderPage; }
  TWizardDlg* FirstFilePage() const { return FFirstFilePage; }

protected:
  void CreateSourcePages() override;
  void FillSteps() override;
  void BindPages() override;
  void PrepareSession() override;

private:
  void FolderNext();
  void FirstFileNext();

  TWizardDlg* FFolderPage = nullptr;
  TWizardDlg* FFirstFilePage = nullptr;
  bool FHasFirstFilePage = false;
};
