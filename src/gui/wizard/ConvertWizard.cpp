#include "gui/wizard/ConvertWizard.h"

#include <QCoreApplication>
#include <QPushButton>

#include "engine/model/ConvertTypeOptions.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/SqlExecutor.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/model/RelatedTablesMarks.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/DestSetController.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/OpenUrlDlg.h"
#include "gui/wizard/ProposeTablesDlg.h"
#include "gui/wizard/RelatedTablesController.h"
#include "gui/wizard/SourceSetControllers.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardHost.h"
#include "log/Log.h"
#include "source/FileSourceOptions.h"
#include "source/XmlSourceOptions.h"
#include "tablecreate/ModelCreator.h"
#include "tablecreate/RelatedModel.h"
#include "text/TextUtil.h"

namespace {

// A step's caption and comment stay as written in the steps (tests look them up); the step image and
// the page's title translate them.
#define STEP(Text) QT_TRANSLATE_NOOP("TWizardSteps", Text)

}  // namespace

TConvertWizard::TConvertWizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
                               TSessionManager& Manager, QWidget* Parent)
    : FConvertTypeOptions(std::move(Options)), FFactory(Factory), FManager(Manager),
      FHost(std::make_unique<TWizardHost>(Parent)) {
  FHost->OnCloseRequest = [this] {
    TWizardDlg* Page = CurrentPage();
    if (Page)
      Page->DoClose();
    else
      Close();
  };
}

TConvertWizard::~TConvertWizard() {
  // The controllers' views let go of the pages' signals before the pages go.
  FConfiguration.reset();
  FHost.reset();
}

std::unique_ptr<TConvertWizard> TConvertWizard::Create(std::unique_ptr<TConvertTypeOptions> Options,
                                                       TConvertSessionObjectFactory& Factory, TSessionManager& Manager,
                                                       QWidget* Parent) {
  std::unique_ptr<TConvertWizard> Wizard;
  if (Options->IsNToOne())
    Wizard = std::make_unique<TNTo1Wizard>(std::move(Options), Factory, Manager, Parent);
  else
    Wizard = std::make_unique<T1To1Wizard>(std::move(Options), Factory, Manager, Parent);
  Wizard->Build();
  return Wizard;
}

TWizardDlg* TConvertWizard::NewPage(const std::string& ItemType, const std::string& DlgType) {
  std::unique_ptr<TWizardDlg> Page = ObjectAs<TWizardDlg>(FFactory.NewDialog(ItemType, DlgType), "wizard page");
  TWizardDlg* Raw = Page.release();
  AddPage(Raw);
  return Raw;
}

void TConvertWizard::AddPage(TWizardDlg* Page) {
  FHost->AddPage(Page);
  FPages.push_back(Page);
}

void TConvertWizard::Build() {
  const TConvertTypeOptions& Type = *FConvertTypeOptions;
  CreateSourcePages();
  const bool BothSets = TConvertTypeOptions::IsSetType(Type.SourceType) && TConvertTypeOptions::IsSetType(Type.DestType);
  FTargetPage = NewPage(Type.DestType, BothSets ? "DestSet" : "Dest");
  CreateMorePages();
  TWizardDlg* Summary = NewPage(Type.DestType, "Summary");
  FSummaryPage = dynamic_cast<TSummaryDlg*>(Summary);
  TWizardDlg* Convert = NewPage(Type.SourceType, "Convert");
  FConvertPage = dynamic_cast<TConvertDlg*>(Convert);

  FTargetPage->OnNext = [this] { TargetNext(); };
  Summary->OnNext = [this] { Run(); };
  for (size_t I = 0; I < FPages.size(); ++I) {
    TWizardDlg* Page = FPages[I];
    if (I > 0) Page->OnBack = [this, I] { ShowPage(FPages[I - 1]); };
    // Cancel, Escape and the close box: work on the pages (a source chosen, or a session opened
    // from its file) goes only after a question, as on the run page.
    Page->OnClose = [this, Page] {
      if (!Page->CanClose()) return;
      const bool Work = !FSession->FileName().empty() || !TextUtil::Trim(FSession->SourceName()).empty();
      if (!Work || FConfiguration->CloseQuery()) Close();
    };
  }
  if (!FPages.empty()) FPages.front()->HideBack();
  if (FConvertPage) {
    FConvertPage->OnClose = [this] {
      if (!FConvertPage->CanClose()) {
        // Asked during a run (after "Stop"): the wizard closes once the run has ended.
        FCloseWhenIdle = true;
        return;
      }
      if (FConvertPage->OnCloseQuery && !FConvertPage->OnCloseQuery()) return;
      Close();
    };
    FConvertPage->OnStop = [this] { FConfiguration->Stop(); };
    FConvertPage->OnSaveSession = [this] {
      try {
        FConfiguration->SaveSession();
      } catch (const std::exception& E) {
        ShowException(FHost.get(), E, "TConvertWizard.SaveSession");
      }
    };
    FConvertPage->OnCloseQuery = [this] { return FConfiguration->CloseQuery(); };
    FConvertPage->OnView = [this] {
      try {
        FConfiguration->View();
      } catch (const std::exception& E) {
        ShowException(FHost.get(), E, "TConvertWizard.View");
      }
    };
  }

  FPackage = ObjectAs<TConvertUIPackage>(FFactory.NewConvertUIPackage(Type), "TConvertUIPackage");
  FPackage->Setup(FFactory, Type);
  PrepareUI();
  BindPages();
  FSession = FFactory.NewSession(Type.Clone());
  PrepareSession();
  FConfiguration = std::make_unique<TConvertSessionViewConfiguration>(*FSession, *FPackage, FFactory, FManager);
  if (auto* Map = dynamic_cast<TTableFieldMapController*>(FConfiguration->Controller(TConvertSessionViewConfiguration::ciFieldMap)))
    Map->RelatedController().SetProposeAction([this] {
      try {
        ProposeTables();
      } catch (const std::exception& E) {
        ShowException(FHost.get(), E, "TConvertWizard.ProposeTables");
      }
    });

  FillSteps();
  for (size_t I = 0; I < FPages.size(); ++I) {
    FPages[I]->SetSteps(FSteps, static_cast<int>(I));
    if (I < FSteps.size()) FPages[I]->setWindowTitle(QCoreApplication::translate("TWizardSteps", FSteps[I].first.c_str()));
  }
}

TWizardDlg* TConvertWizard::CurrentPage() const { return FHost->CurrentPage(); }

void TConvertWizard::ShowPage(TWizardDlg* Page) {
  if (!FClosed) FHost->ShowPage(Page);
}

void TConvertWizard::Start() {
  if (!FPages.empty()) ShowPage(FPages.front());
}

int TConvertWizard::Show() {
  Start();
  return FClosed ? QDialog::Rejected : FHost->exec();
}

void TConvertWizard::StartLoaded(const std::string& FileName) {
  TLog::Global().Info("Load session file: " + FileName);
  FConfiguration->LoadSession(FileName);
  ShowLoaded();
}

int TConvertWizard::LoadSession(const std::string& FileName) {
  StartLoaded(FileName);
  return FClosed ? QDialog::Rejected : FHost->exec();
}

void TConvertWizard::ShowLoaded() {
  if (FSummaryPage) FSummaryPage->SetSession(FSession.get());
  ShowPage(FSummaryPage ? static_cast<TWizardDlg*>(FSummaryPage) : FPages[FPages.size() - 2]);
}

void TConvertWizard::Close() {
  if (FClosing || FClosed) return;
  if (FConvertPage && FConvertPage->Running()) return;
  FClosing = true;
  FClosed = true;
  FHost->Finish(QDialog::Rejected);
  FClosing = false;
}

void TConvertWizard::TargetNext() {
  TDataConvertController* Dest = FConfiguration->Controller(TConvertSessionViewConfiguration::ciDestSet);
  TDataConvertController* FieldMap = FConfiguration->Controller(TConvertSessionViewConfiguration::ciFieldMap);
  if (!Dest->Validate() || !FieldMap->Validate()) return;
  FieldMap->Commit();
  if (FSummaryPage) FSummaryPage->SetSession(FSession.get());
  ShowPage(FSummaryPage ? static_cast<TWizardDlg*>(FSummaryPage) : FPages[FPages.size() - 2]);
}

void TConvertWizard::Run() {
  if (!FConvertPage) return;
  ShowPage(FConvertPage);
  bool Running = false;
  try {
    FConfiguration->SaveSessionOptions();
    FConvertPage->SetRunning();
    Running = true;
    FConfiguration->Execute();
  } catch (const std::exception& E) {
    ShowException(FHost.get(), E, "TConvertWizard.Run");
  }
  if (Running) FConvertPage->SetIdle();
  if (FCloseWhenIdle) {
    FCloseWhenIdle = false;
    FConvertPage->DoClose();
    if (FClosed) return;
  }
  try {
    FConfiguration->Controller(TConvertSessionViewConfiguration::ciItemMap)->DestChanged();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TConvertWizard.Run, ") + E.what());
  }
}

void TConvertWizard::ProposeTables() {
  auto* Xml = dynamic_cast<TXmlSourceOptions*>(FSession->SourceSetOptions().SourceOptions());
  auto* Dest = dynamic_cast<TTableDestOptions*>(FSession->DestSetOptions().CurrentDestOptions());
  TRelatedTablesOptions& Related = FSession->RelatedTablesOptions();
  TDBObjectFactory* Database = DestDBObjectFactory();
  if (!Xml || !Dest || !Related.Active() || !Database) return;
  // Before the proposal: the table names the schema has already are not proposed again.
  TDBDictionary* Dictionary = Database->GetDictionary();
  TRelatedModelSettings Settings;
  const std::string Schema = Dest->TableOptions().Schema;
  std::string Own;
  const TStringList Taken = RunOffWindowThread(Dictionary->Connection(), [&] {
    Own = Dictionary->GetCurrentSchema();
    return Dictionary->GetTables(Schema.empty() ? Own : Schema);
  });
  // The user's own schema is left unnamed: the statements and the session name the tables alone.
  if (!TextUtil::SameText(Schema, Own)) Settings.Schema = Schema;
  Settings.TakenNames = Taken.Items();
  TRelatedModel Model;
  {
    TWaitCursor Wait;
    Model = ProposeRelatedModel(*Xml, RelatedTablesMarks::PathsFromRecord(Related), Settings);
  }
  TSqlExecutor* Executor = Database->GetSqlExecutor();
  TProposeTablesDlg Dialog(RelatedModelStatements(Model), [&](const std::vector<std::string>& Statements) {
    RunOffWindowThread(Dictionary->Connection(), [&] { TModelCreator(*Executor).Execute(Statements); });
  }, CurrentPage());
  if (Dialog.exec() != QDialog::Accepted) return;
  AdoptRelatedModel(Model, *Xml, *Dest, Related);
  // The target page shows the adopted session: its new tables listed, the record table chosen,
  // the maps and the tabs as the model has them.
  auto* DestSet = FConfiguration->Controller(TConvertSessionViewConfiguration::ciDestSet);
  TDataConvertController* Item = DestSet;
  if (auto* One = dynamic_cast<T1ItemDestSetController*>(DestSet)) Item = One->ItemController();
  if (auto* Table = dynamic_cast<TTableDestController*>(Item)) {
    // Tables proposed in the user's own schema are in the schema the page shows.
    if (Dest->TableOptions().Schema.empty())
      Dest->TableOptions().Schema = Dest->SchemaOptions().Schema = Table->SchemaPart().CurrentSchema();
    Table->TablePart().SetSchema(Dest->TableOptions().Schema);
    Table->TablePart().ReloadTables(Dest->TableOptions().Table);
  }
  DestSet->LoadSessionOptions();
  FConfiguration->Controller(TConvertSessionViewConfiguration::ciFieldMap)->LoadSessionOptions();
}

void RunImportWizard(TConvertSessionObjectFactory& Factory, TSessionManager& Manager, bool NTo1,
                     const std::string& SourceFrom, QWidget* Parent) {
  try {
    std::unique_ptr<TConvertTypeOptions> Options = TConvertTypeOptions::FromConvertType(NTo1 ? "XmlSetToTable" : "XmlToTable");
    if (!NTo1) Options->SourceStoreType = SourceFrom.empty() ? "File" : SourceFrom;
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizard::Create(std::move(Options), Factory, Manager, Parent);
    Wizard->Show();
  } catch (const std::exception& E) {
    ShowException(Parent, E, "RunImportWizard");
  }
}

void OpenSessionInWizard(TConvertSessionObjectFactory& Factory, TSessionManager& Manager, const std::string& FileName,
                         bool NTo1, QWidget* Parent) {
  try {
    std::unique_ptr<TConvertTypeOptions> Options = TConvertTypeOptions::FromConvertType(NTo1 ? "XmlSetToTable" : "XmlToTable");
    if (!NTo1) Options->SourceStoreType = TConvertTypeOptions::ReadSourceStoreType(FileName);
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizard::Create(std::move(Options), Factory, Manager, Parent);
    Wizard->LoadSession(FileName);
  } catch (const std::exception& E) {
    ShowException(Parent, E, "OpenSessionInWizard");
  }
}

// ---- 1-to-1 ----

T1To1Wizard::T1To1Wizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
                         TSessionManager& Manager, QWidget* Parent)
    : TConvertWizard(std::move(Options), Factory, Manager, Parent) {}

bool T1To1Wizard::IsUrl() const { return FConvertTypeOptions->SourceStoreType == "Url"; }

void T1To1Wizard::CreateSourcePages() {
  if (IsUrl()) {
    FUrlPage = new TOpenUrlDlg(FConvertTypeOptions->SourceType);
    AddPage(FUrlPage);
    FUrlPage->OnNext = [this] { UrlNext(); };
  }
  FSourcePage = NewPage(FConvertTypeOptions->SourceType, "Source");
  FSourcePage->OnNext = [this] { SourceNext(); };
}

void T1To1Wizard::FillSteps() {
  if (FUrlPage) AddStep(STEP("Url"), STEP("Open Url"));
  AddStep(STEP("Source"), FUrlPage ? STEP("Config Source") : STEP("Open Source"));
  AddStep(STEP("Target"), STEP("Set Target"));
  AddStep(STEP("Summary"), STEP("Summary"));
  AddStep(STEP("Convert"), STEP("Convert Data"));
}

void T1To1Wizard::BindPages() {
  FPackage->SourceSetPackage()->Bind(FSourcePage);
  FPackage->DestSetPackage()->Bind(FTargetPage);
  FPackage->FieldMapPackage()->Bind(FTargetPage);
  FPackage->RowsSelectPackage()->Bind(FSummaryPage);
  FPackage->MiscPackage()->Bind(FSummaryPage);
  FPackage->PreviewPackage()->Bind(FSummaryPage);
  FPackage->ExecutePackage()->Bind(FConvertPage);
}

void T1To1Wizard::UrlNext() {
  if (!FUrlPage->CheckDownload()) return;
  ShowPage(FSourcePage);
  auto* Source = dynamic_cast<TSourceController*>(Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet));
  if (Source) Source->SetDataFile(FUrlPage->LocalFileName());
  if (auto* Options = dynamic_cast<TFileSourceOptions*>(Session().SourceSetOptions().SourceOptions()))
    Options->SetParamValue("url", FUrlPage->Url());
}

void T1To1Wizard::SourceNext() {
  if (Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet)->Validate()) ShowPage(FTargetPage);
}

void T1To1Wizard::ShowLoaded() {
  if (!FUrlPage) return TConvertWizard::ShowLoaded();
  std::string Url, DataFile;
  if (auto* Options = dynamic_cast<TFileSourceOptions*>(Session().SourceSetOptions().SourceOptions())) {
    Options->GetParamValue("url", Url);
    Options->GetParamValue("datafile", DataFile);
  }
  FUrlPage->SetUrl(Url);
  FUrlPage->SetLocalFileName(DataFile);
  ShowPage(FUrlPage);
}

// ---- N-to-1 ----

TNTo1Wizard::TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> Options, TConvertSessionObjectFactory& Factory,
                         TSessionManager& Manager, QWidget* Parent)
    : TConvertWizard(std::move(Options), Factory, Manager, Parent) {}

void TNTo1Wizard::CreateSourcePages() {
  const std::string& Set = FConvertTypeOptions->SourceType;
  FFolderPage = NewPage(Set, "SourceSet");
  FFolderPage->OnNext = [this] { FolderNext(); };
  FHasFirstFilePage = TConvertSessionObjectFactory::IsFileType(TConvertTypeOptions::BaseType(Set));
  if (FHasFirstFilePage) {
    FFirstFilePage = NewPage(Set, "SourceFirst");
    FFirstFilePage->OnNext = [this] { FirstFileNext(); };
  }
}

void TNTo1Wizard::FillSteps() {
  AddStep(STEP("Open Source"), STEP("Open Source Set"));
  if (FHasFirstFilePage) AddStep(STEP("Source Config"), STEP("Config Source"));
  AddStep(STEP("Target"), STEP("Set Target"));
  AddStep(STEP("Summary"), STEP("Summary"));
  AddStep(STEP("Convert"), STEP("Convert Data"));
}

void TNTo1Wizard::BindPages() {
  if (auto* Set = dynamic_cast<TNItemSourceSetUIPackage*>(FPackage->SourceSetPackage())) {
    Set->FolderPart()->Bind(FFolderPage);
    if (FFirstFilePage) Set->ItemPart()->Bind(FFirstFilePage);
  }
  FPackage->DestSetPackage()->Bind(FTargetPage);
  FPackage->FieldMapPackage()->Bind(FTargetPage);
  FPackage->MiscPackage()->Bind(FSummaryPage);
  FPackage->RowsSelectPackage()->Bind(FSummaryPage);
  FPackage->PreviewPackage()->Bind(FSummaryPage);
  FPackage->ExecutePackage()->Bind(FConvertPage);
}

void TNTo1Wizard::PrepareSession() {
  if (auto* Dest = Session().DestSetOptions().CurrentDestOptions()) Dest->IsNTo1 = true;
}

void TNTo1Wizard::FolderNext() {
  auto* Set = dynamic_cast<TNItemSourceSetController*>(
      Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet));
  if (!Set) return;
  Set->FolderController()->Commit();
  if (!Set->Validate()) return;
  Set->SelectFirstFile();
  Set->Commit();
  ShowPage(FFirstFilePage ? FFirstFilePage : FTargetPage);
}

void TNTo1Wizard::FirstFileNext() {
  if (Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet)->Validate()) ShowPage(FTargetPage);
}
