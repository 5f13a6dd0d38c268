#include "gui/main/HelpBrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>

#include "gui/common/MessageService.h"

#ifndef TAVROLIN_HELP_FROM_BIN
#define TAVROLIN_HELP_FROM_BIN "../share/doc/tavrolin/help"
#endif

namespace {

QString GHelpFolder;
QPointer<THelpBrowser> GBrowser;

//! Object names of windows, dialogs and wizard pages, and their topics.
const std::pair<const char*, const char*> TOPICS[] = {
    {"MainForm", "main-window.html"},
    {"OracleLogonForm", "logon/oracle_logon.html"},
    {"OpenXmlDlg", "wizard-source.html"},
    {"OpenUrlDlg", "wizard-source.html#url"},
    {"OpenFolderDlg", "wizard-folder.html"},
    {"ProposeTablesDlg", "wizard-related-tables.html#propose"},
    {"SetTableDlg", "wizard-target.html"},
    {"SimpleSummaryDlg", "wizard-summary.html"},
    {"OutputDlg", "wizard-convert.html"},
    {"OutputAllDlg", "wizard-convert.html"},
    {"SqlForm", "query-window.html"},
    {"CreateTableDlg", "main-window.html#create-table"},
    {"SessionSaveDlg", "sessions.html#save"},
    {"LogonBatchFileCreateDlg", "sessions.html#batch"},
    {"TaskListForm", "sessions.html#tasks"},
    {"StartTaskDlg", "getting-started.html"},
};

//! F1 on any widget of the application.
class THelpKey : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() != Qt::Key_F1 || Key->modifiers() != Qt::NoModifier || !Watched->isWidgetType()) return false;
    THelpBrowser::ShowTopic(THelpBrowser::TopicFor(static_cast<QWidget*>(Watched)));
    return true;
  }
};

}  // namespace

THelpBrowser::THelpBrowser(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("HelpBrowser");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Tavrolin Help"));
  auto* Layout = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout;
  auto* Back = new QPushButton(tr("Back"), this);
  Back->setObjectName("btnHelpBack");
  auto* Forward = new QPushButton(tr("Forward"), this);
  Forward->setObjectName("btnHelpForward");
  auto* Contents = new QPushButton(tr("Contents"), this);
  Contents->setObjectName("btnHelpContents");
  Bar->addWidget(Back);
  Bar->addWidget(Forward);
  Bar->addWidget(Contents);
  Bar->addStretch(1);
  Layout->addLayout(Bar);
  FBrowser = new QTextBrowser(this);
  FBrowser->setObjectName("txtHelp");
  FBrowser->setOpenExternalLinks(true);
  Layout->addWidget(FBrowser, 1);
  Back->setEnabled(false);
  Forward->setEnabled(false);
  connect(FBrowser, &QTextBrowser::backwardAvailable, Back, &QWidget::setEnabled);
  connect(FBrowser, &QTextBrowser::forwardAvailable, Forward, &QWidget::setEnabled);
  connect(Back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
  connect(Forward, &QPushButton::clicked, FBrowser, &QTextBrowser::forward);
  connect(Contents, &QPushButton::clicked, this, [this] {
    FBrowser->setSource(QUrl::fromLocalFile(QDir(HelpFolder()).filePath(HELP_CONTENTS)));
  });
  connect(FBrowser, &QTextBrowser::sourceChanged, this,
          [this] { setWindowTitle(Title().isEmpty() ? tr("Tavrolin Help") : tr("%1 - Tavrolin Help").arg(Title())); });
  resize(760, 620);
}

QString THelpBrowser::HelpFolder() {
  return GHelpFolder.isEmpty() ? FindHelpFolder(QCoreApplication::applicationDirPath()) : GHelpFolder;
}

QString THelpBrowser::FindHelpFolder(const QString& ExecutableFolder) {
  const QDir Bin(ExecutableFolder);
  for (const QString& Candidate : {Bin.filePath("help"), Bin.filePath(TAVROLIN_HELP_FROM_BIN)})
    if (QFileInfo::exists(QDir(Candidate).filePath(HELP_CONTENTS))) return QDir::cleanPath(Candidate);
  return {};
}

void THelpBrowser::SetHelpFolder(const QString& Folder) { GHelpFolder = Folder; }

QString THelpBrowser::TopicFor(const QWidget* Widget) {
  for (const QWidget* W = Widget; W; W = W->parentWidget())
    for (const auto& [Name, Topic] : TOPICS)
      if (W->objectName() == QLatin1String(Name)) return QString::fromLatin1(Topic);
  // The focus may rest outside the part that has a topic (on the wizard's host between pages, on
  // a control of a page just hidden): the window's visible part with a topic answers then.
  if (const QWidget* Window = Widget ? Widget->window() : nullptr)
    for (const auto& [Name, Topic] : TOPICS)
      for (const QWidget* Part : Window->findChildren<QWidget*>(QLatin1String(Name)))
        if (Part->isVisible()) return QString::fromLatin1(Topic);
  return QString::fromLatin1(HELP_CONTENTS);
}

THelpBrowser* THelpBrowser::ShowTopic(const QString& Topic) {
  const QString Folder = HelpFolder();
  if (Folder.isEmpty()) {
    const QDir Bin(QCoreApplication::applicationDirPath());
    TMessageService::Information(QApplication::activeWindow(),
                                 tr("The help pages are not installed: they were looked for in \"%1\" and \"%2\".")
                                     .arg(Bin.filePath("help"), QDir::cleanPath(Bin.filePath(TAVROLIN_HELP_FROM_BIN))));
    return nullptr;
  }
  // A window opened while a modal dialog runs must belong to that dialog, or it could not be used.
  QWidget* Owner = QApplication::activeModalWidget();
  if (GBrowser && GBrowser->parentWidget() != Owner) {
    THelpBrowser* Old = GBrowser;
    GBrowser = nullptr;
    Old->close();
  }
  if (!GBrowser) GBrowser = new THelpBrowser(Owner);
  const int Hash = Topic.indexOf('#');
  QUrl Url = QUrl::fromLocalFile(QDir(Folder).filePath(Hash < 0 ? Topic : Topic.left(Hash)));
  if (Hash >= 0) Url.setFragment(Topic.mid(Hash + 1));
  GBrowser->FBrowser->setSource(Url);
  GBrowser->show();
  GBrowser->raise();
  GBrowser->activateWindow();
  return GBrowser;
}

THelpBrowser* THelpBrowser::Current() { return GBrowser; }

void THelpBrowser::Install() {
  static bool Installed = false;
  if (Installed || !qApp) return;
  Installed = true;
  qApp->installEventFilter(new THelpKey(qApp));
}

void THelpBrowser::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

QString THelpBrowser::Title() const { return FBrowser->documentTitle(); }

QUrl THelpBrowser::Source() const { return FBrowser->source(); }

void ConnectHelpButton(QAbstractButton* Button) {
  QObject::connect(Button, &QAbstractButton::clicked, Button,
                   [Button] { THelpBrowser::ShowTopic(THelpBrowser::TopicFor(Button)); });
}
