/*
 * Shows a wizard's pages one at a time in a stack and routes close requests to the wizard.
 * ShowPage calls PageHidden on the old page before switching and PageShown on the new one after,
 * then moves the keyboard focus. The close box and the cancel key both end in reject, which asks
 * OnCloseRequest unless Finish has set FFinishing.
 */
#include "gui/wizard/WizardHost.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "gui/wizard/WizardDlg.h"

namespace {
constexpr int HOST_WIDTH = 900;
constexpr int HOST_HEIGHT = 620;
}  // namespace

TWizardHost::TWizardHost(QWidget* Parent) : QDialog(Parent) {
  setObjectName("WizardHost");
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(this);
  FStack->setObjectName("stkPages");
  Layout->addWidget(FStack);
  resize(HOST_WIDTH, HOST_HEIGHT);
}

void TWizardHost::AddPage(TWizardDlg* Page) { FStack->addWidget(Page); }

TWizardDlg* TWizardHost::CurrentPage() const { return qobject_cast<TWizardDlg*>(FStack->currentWidget()); }

void TWizardHost::ShowPage(TWizardDlg* Page) {
  TWizardDlg* Old = CurrentPage();
  // Showing the page that is already current calls neither PageHidden nor PageShown.
  if (Old && Old != Page) Old->PageHidden();
  FStack->setCurrentWidget(Page);
  setWindowTitle(Page->windowTitle());
  if (!isVisible()) show();
  if (Old != Page) Page->PageShown();
  // The keyboard starts on the shown page: its first field, unless the page chose a control itself.
  if (Old != Page && !Page->isAncestorOf(focusWidget())) {
    // Walks the focus chain from the page until it comes back to the page (or ends), taking the
    // first visible, enabled descendant that accepts Tab focus.
    for (QWidget* W = Page->nextInFocusChain(); W && W != Page; W = W->nextInFocusChain())
      if (Page->isAncestorOf(W) && W->isVisibleTo(Page) && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus)) {
        W->setFocus(Qt::TabFocusReason);
        break;
      }
  }
}

void TWizardHost::Finish(int Result) {
  // Once FFinishing is set, reject and closeEvent pass straight to QDialog, so the host closes
  // without asking the wizard again.
  FFinishing = true;
  done(Result);
  hide();
}

void TWizardHost::reject() {
  if (FFinishing) return QDialog::reject();
  if (OnCloseRequest)
    OnCloseRequest();
  else
    Finish(QDialog::Rejected);
}

void TWizardHost::closeEvent(QCloseEvent* Event) {
  if (FFinishing) return QDialog::closeEvent(Event);
  // Ignoring the event keeps the window open until the wizard agrees and calls Finish.
  Event->ignore();
  reject();
}
