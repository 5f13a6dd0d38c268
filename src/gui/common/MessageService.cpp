/*
 * Sends each message box and question through one shared handler. When a handler is installed,
 * each public call packs a TMessageRequest and returns the handler's answer. Otherwise it opens a
 * modal QMessageBox titled with the application's name. Ask builds its buttons from a list of
 * verbs and maps the clicked one back to its index. AskUnsaved is Ask with Save, Discard and
 * Cancel.
 */
#include "gui/common/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

// A function-local static, so the handler exists at first use whatever the initialisation order;
// it starts empty.
TMessageService::THandler& Handler() {
  static TMessageService::THandler H;
  return H;
}

QString AppTitle() { return QApplication::applicationName(); }

}  // namespace

void TMessageService::SetHandler(THandler H) { Handler() = std::move(H); }

void TMessageService::Information(QWidget* Parent, const QString& Text) {
  if (Handler()) {
    // The handler's return value is ignored for information.
    Handler()({TMessageKind::mkInformation, AppTitle(), Text, true, {}});
    return;
  }
  QMessageBox::information(Parent, AppTitle(), Text);
}

void TMessageService::Error(QWidget* Parent, const QString& Text, const QString& Title) {
  // An empty Title falls back to the application's name, both for the handler and for the box.
  const QString T = Title.isEmpty() ? AppTitle() : Title;
  if (Handler()) {
    Handler()({TMessageKind::mkError, T, Text, true, {}});
    return;
  }
  QMessageBox::critical(Parent, T, Text);
}

bool TMessageService::Confirm(QWidget* Parent, const QString& Text, bool DefaultOk) {
  if (Handler()) return Handler()({TMessageKind::mkQuestion, AppTitle(), Text, DefaultOk, {}}) != 0;
  return QMessageBox::question(Parent, AppTitle(), Text, QMessageBox::Ok | QMessageBox::Cancel,
                               DefaultOk ? QMessageBox::Ok : QMessageBox::Cancel) == QMessageBox::Ok;
}

int TMessageService::Ask(QWidget* Parent, const QString& Text, const QStringList& Buttons, int Default, int Cancel) {
  // The handler gets DefaultOk true unless Default and Cancel are the same index; AskUnsaved's
  // Default 0 and Cancel 2 give true.
  if (Handler()) return Handler()({TMessageKind::mkQuestion, AppTitle(), Text, Default != Cancel, Buttons});
  QMessageBox Box(QMessageBox::Question, AppTitle(), Text, QMessageBox::NoButton, Parent);
  std::vector<QAbstractButton*> Added;
  for (int I = 0; I < Buttons.size(); ++I) {
    // The Cancel index rejects, index 0 accepts, and any other button is destructive; Save,
    // Discard, Cancel thus get Accept, Destructive, Reject.
    const QMessageBox::ButtonRole Role = I == Cancel ? QMessageBox::RejectRole : I == 0 ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole;
    QPushButton* Button = Box.addButton(Buttons[I], Role);
    Added.push_back(Button);
    if (I == Default) Box.setDefaultButton(Button);
    if (I == Cancel) Box.setEscapeButton(Button);
  }
  Box.exec();
  // The clicked button is matched against the added list to recover its index; when none of them
  // was clicked, Cancel is returned.
  for (int I = 0; I < static_cast<int>(Added.size()); ++I)
    if (Box.clickedButton() == Added[static_cast<size_t>(I)]) return I;
  return Cancel;
}

TUnsavedAnswer TMessageService::AskUnsaved(QWidget* Parent, const QString& Text) {
  const QStringList Verbs{QApplication::translate("TMessageService", "Save"), QApplication::translate("TMessageService", "Discard"),
                          QApplication::translate("TMessageService", "Cancel")};
  // Any answer other than 0 or 1, including an out-of-range index from a handler, counts as
  // Cancel.
  switch (Ask(Parent, Text, Verbs, 0, 2)) {
    case 0:
      return TUnsavedAnswer::Save;
    case 1:
      return TUnsavedAnswer::Discard;
    default:
      return TUnsavedAnswer::Cancel;
  }
}
