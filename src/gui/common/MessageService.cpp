#include "gui/common/MessageService.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TMessageService::THandler& Handler() {
  static TMessageService::THandler H;
  return H;
}

QString AppTitle() { return QApplication::applicationName(); }

}  // namespace

void TMessageService::SetHandler(THandler H) { Handler() = std::move(H); }

void TMessageService::Information(QWidget* Parent, const QString& Text) {
  if (Handler()) {
    Handler()({TMessageKind::mkInformation, AppTitle(), Text});
    return;
  }
  QMessageBox::information(Parent, AppTitle(), Text);
}

void TMessageService::Error(QWidget* Parent, const QString& Text, const QString& Title) {
  const QString T = Title.isEmpty() ? AppTitle() : Title;
  if (Handler()) {
    Handler()({TMessageKind::mkError, T, Text});
    return;
  }
  QMessageBox::critical(Parent, T, Text);
}

bool TMessageService::Confirm(QWidget* Parent, const QString& Text, bool DefaultOk) {
  if (Handler()) return Handler()({TMessageKind::mkQuestion, AppTitle(), Text, DefaultOk});
  return QMessageBox::question(Parent, AppTitle(), Text, QMessageBox::Ok | QMessageBox::Cancel,
                               DefaultOk ? QMessageBox::Ok : QMessageBox::Cancel) == QMessageBox::Ok;
}
