// The wizard framework driven offscreen: the page sets and captions of each convert type, the
// navigation rules, closing from any page, the framework's errors and event silencing.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/DataConvertController.h"
#include "gui/wizard/DataConvertView.h"
#include "gui/wizard/XmlSourceController.h"
#include "gui/WizardTestSupport.h"
#include "text/Exception.h"

using GuiTest::TMessageRecorder;
using WizardTest::Click;

namespace {

// A controller with a sub-controller that forgot to hand it its package.
class TForgetfulController : public TDataConvertController {
public:
  // Registers FSub as a sub-controller but overrides nothing else, so
  // subControllersNeedTheirPackage expects Init to throw with this class's name in the text.
  TForgetfulController() { AddSubController(&FSub); }

private:
  // FSub is a member, so the address handed to AddSubController stays valid for the controller's
  // whole life.
  TNullController FSub;
};

// Gathers each page's window title in the order Pages() returns them, so a comparison also checks
// the page order.
QStringList Captions(const TConvertWizard& Wizard) {
  QStringList Out;
  for (TWizardDlg* Page : Wizard.Pages()) Out << Page->windowTitle();
  return Out;
}

}  // namespace

class WizardFrameworkTest : public QObject, WizardTest::TWizardCase {
  Q_OBJECT

private slots:
  void init() { OpenCase(); }
  void cleanup() { CloseCase(); }

  // Each row gives the convert type, the source store (empty for the N-to-1 type), and the
  // expected page captions and step comments. The Url store adds a leading "Url" page, so it has
  // five pages where the file store has four.
  void pageSetsAndCaptions_data() {
    QTest::addColumn<QString>("convertType");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("comments");
    QTest::newRow("1-to-1 file") << "XmlToTable" << "File" << QStringList{"Source", "Target", "Summary", "Convert"}
                                 << QStringList{"Open Source", "Set Target", "Summary", "Convert Data"};
    QTest::newRow("1-to-1 url") << "XmlToTable" << "Url" << QStringList{"Url", "Source", "Target", "Summary", "Convert"}
                                << QStringList{"Open Url", "Config Source", "Set Target", "Summary", "Convert Data"};
    QTest::newRow("N-to-1") << "XmlSetToTable" << ""
                            << QStringList{"Open Source", "Source Config", "Target", "Summary", "Convert"}
                            << QStringList{"Open Source Set", "Config Source", "Set Target", "Summary", "Convert Data"};
  }
  void pageSetsAndCaptions() {
    QFETCH(QString, convertType);
    QFETCH(QString, store);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, comments);
    auto Wizard = FEnv->NewWizard(convertType.toStdString(), store.toStdString());
    QCOMPARE(Captions(*Wizard), captions);
    // Every page's step image must mark its own index as current, and the step at that index must
    // carry the row's comment. For example, in the url row page 1 is "Source" with current step 1
    // and comment "Config Source".
    for (int I = 0; I < captions.size(); ++I) {
      TWizardDlg* Page = Wizard->Pages()[static_cast<size_t>(I)];
      QCOMPARE(Page->StepImage()->Current(), I);
      QCOMPARE(QString::fromStdString(Page->StepImage()->Steps()[static_cast<size_t>(I)].second), comments[I]);
    }
    // Only the first page hides "Back".
    Wizard->Start();
    // Button may return null when a page has no Back at all, so the check accepts either an absent
    // or a hidden button.
    QPushButton* FirstBack = Wizard->Pages().front()->Button("btnBack");
    QVERIFY(!FirstBack || FirstBack->isHidden());
    for (size_t I = 1; I < Wizard->Pages().size(); ++I)
      if (QPushButton* Back = Wizard->Pages()[I]->Button("btnBack")) QVERIFY(!Back->isHidden());
  }

  void closingAnyPageEndsTheWizard_data() {
    QTest::addColumn<int>("page");
    // Three rows cover pages 0 to 2; with the file store there are four pages, so the last page is
    // not one of them.
    for (int I = 0; I < 3; ++I) QTest::addRow("page %d", I) << I;
  }
  void closingAnyPageEndsTheWizard() {
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QFETCH(int, page);
    // ShowPage jumps straight to the page without running Next's validation, and nothing is
    // entered, so Cancel is expected to close without a choice to make.
    Wizard->Host()->ShowPage(Wizard->Pages()[static_cast<size_t>(page)]);
    Click(*Wizard, "btnCancel");
    QVERIFY(Wizard->Closed());
    QVERIFY(!Wizard->Host()->isVisible());
  }

  // A file chosen on the first page is work: Escape, "Cancel" and the close box ask "Save",
  // "Discard" or "Cancel" before they drop it. "Save" on pages not yet complete keeps the wizard.
  void closingWithAFileChosenAsks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("choice");
    // Nine rows, three ways of closing times three answers, where 0 is Save, 1 is Discard and 2 is
    // Cancel.
    for (const char* How : {"escape", "cancel button", "close box"})
      for (int Choice : {0, 1, 2}) QTest::addRow("%s, %s", How, Choice == 0 ? "save" : Choice == 1 ? "discard" : "cancel") << How << Choice;
  }
  void closingWithAFileChosenAsks() {
    QFETCH(QString, how);
    QFETCH(int, choice);
    TMessageRecorder Messages;
    // The recorder answers the prompt with the button at this index in {"Save", "Discard",
    // "Cancel"}.
    Messages.Choice = choice;
    const std::string File = FDir->File("rows.xml");
    TestSupport::WriteFile(File, WizardTest::RowsXml(3));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    auto* Edit = Wizard->CurrentPage()->findChild<QLineEdit*>("edtDataFile");
    Edit->setText(QString::fromStdString(File));
    // setText alone does not emit editingFinished in Qt, so the signal is emitted by hand to make
    // the page take the file.
    emit Edit->editingFinished();
    // Choosing the file must not prompt by itself; only the close attempt below may ask.
    QVERIFY(Messages.Requests.isEmpty());
    if (how == "escape")
      QTest::keyClick(Wizard->Host(), Qt::Key_Escape);
    else if (how == "close box")
      Wizard->Host()->close();
    else
      Click(*Wizard, "btnCancel");
    QVERIFY(!Messages.Requests.isEmpty());
    const TMessageRequest& Asked = Messages.Requests.first();
    QVERIFY2(Asked.Text.startsWith("Save changed session now?"), qPrintable(Asked.Text));
    QCOMPARE(Asked.Buttons, QStringList({"Save", "Discard", "Cancel"}));
    // Only Discard closes. Save on an incomplete page keeps the wizard open, and so does Cancel.
    QCOMPARE(Wizard->Closed(), choice == 1);
    // Whatever the answer, the chosen file stays in the field.
    QCOMPARE(Wizard->CurrentPage()->findChild<QLineEdit*>("edtDataFile")->text(), QString::fromStdString(File));
  }

  void closeBoxEndsTheWizard() {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    // Falls back to page 2 when the wizard has no summary page.
    Wizard->Host()->ShowPage(Wizard->SummaryPage() ? static_cast<TWizardDlg*>(Wizard->SummaryPage())
                                                   : Wizard->Pages()[2]);
    // close() returns false because the host refuses the close event and hands it to the wizard,
    // which then ends itself.
    QVERIFY(!Wizard->Host()->close());  // the host asks the wizard, which closes it itself
    QVERIFY(Wizard->Closed());
    QVERIFY(!Wizard->Host()->isVisible());
  }

  void backShowsThePreviousPage() {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    const auto& Pages = Wizard->Pages();
    // Walks from the last page down to page 1, skipping pages that have no Back, and checks that
    // each Back lands on the page just before.
    for (size_t I = Pages.size() - 1; I > 0; --I) {
      Wizard->Host()->ShowPage(Pages[I]);
      if (!Pages[I]->Button("btnBack")) continue;
      Click(*Wizard, "btnBack");
      QCOMPARE(Wizard->CurrentPage(), Pages[I - 1]);
    }
  }

  void sourceNextValidatesFirst() {
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    // Next with an empty file field must show the prompt and stay on the first page.
    Click(*Wizard, "btnNext");
    QCOMPARE(Messages.LastText(), QString("Please select data file."));
    QCOMPARE(Wizard->CurrentPage(), Wizard->Pages().front());
  }

  // A form with no children makes Bind fail at the first control it looks up, and the error names
  // both that control and the form's object name.
  void missingControlIsNamed() {
    QWidget Form;
    Form.setObjectName("EmptyDlg");
    TXmlSourceUIPackage Package;
    try {
      Package.Bind(&Form);
      QFAIL("no error");
    } catch (const Exception& E) {
      QCOMPARE(QString::fromUtf8(E.what()), QString("Can not find 'lblDataFile' in 'EmptyDlg'"));
    }
  }

  void subControllersNeedTheirPackage() {
    TForgetfulController C;
    try {
      C.Init(nullptr);
      QFAIL("no error");
    } catch (const Exception& E) {
      QCOMPARE(QString::fromUtf8(E.what()), QString("Should inherited InitUIForSubControllers for TForgetfulController"));
    }
  }

  void eventsAreSilencedWhileFilling() {
    QLineEdit Edit;
    Edit.setObjectName("edtDataFile");
    TDataConvertView View;
    int Calls = 0;
    // The event is keyed as the sender's object name, a dot, then the event name.
    View.RegisterEvent(&Edit, &QLineEdit::textChanged, "OnChange", [&] { ++Calls; });
    QCOMPARE(View.EventKeys().front(), std::string("edtDataFile.OnChange"));
    Edit.setText("a");
    QCOMPARE(Calls, 1);
    {
      // TEventsOff disables events for this block. The nested DisableEvents/EnableEvents pair must
      // leave them off, so neither "b" nor "c" counts and Calls stays 1 until "d" raises it to 2.
      TEventsOff Off(&View);
      View.DisableEvents();  // nested: still off after the inner enable
      Edit.setText("b");
      View.EnableEvents();
      Edit.setText("c");
    }
    QCOMPARE(Calls, 1);
    Edit.setText("d");
    QCOMPARE(Calls, 2);
  }

  void loadErrorsAreReportedAsSuch() {
    // A controller whose copying fails reports the framework's texts.
    class TFailing : public TNullController {
    public:
      // Both copies throw, and the framework is expected to replace "broken" with its own load and
      // save texts.
      void OptionsToUI() override { throw Exception("broken"); }
      void UIToOptions() override { throw Exception("broken"); }
    } C;
    try {
      C.LoadSessionOptions();
      QFAIL("no error");
    } catch (const Exception& E) {
      QCOMPARE(QString::fromUtf8(E.what()), QString("Can not load session"));
    }
    try {
      C.SaveSessionOptions();
      QFAIL("no error");
    } catch (const Exception& E) {
      QCOMPARE(QString::fromUtf8(E.what()), QString("Can not save session"));
    }
  }
};

// QTEST_MAIN builds the application and runs every private slot, calling init before and cleanup
// after each test function.
QTEST_MAIN(WizardFrameworkTest)
#include "WizardFrameworkTest.moc"
