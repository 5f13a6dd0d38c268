#pragma once
// Keyboard access for every window of the interface: when a window or a menu is first shown, each
// of its menu titles, menu entries and buttons that has no mnemonic gets one (Alt + the underlined
// letter), a letter not yet taken among its neighbours (the buttons of a window, each page of a
// stacked widget counted apart from the others): the first letter of a word where one is free,
// else any free letter. The captions' texts stay as they are apart from the "&" marker.
#include <QObject>

class QWidget;

class TKeyboardAccess : public QObject {
  Q_OBJECT
public:
  //! Installs one instance on the running application (a second call does nothing).
  static void Install();
  //! Gives mnemonics to the menu bar, menus and buttons of Window (what Install does on show).
  static void Apply(QWidget* Window);
  //! Text with "&" put before a letter not in Taken (letters are compared in lower case); the
  //! chosen letter is added to Taken. Text that already has a mnemonic only adds its letter.
  static QString WithMnemonic(const QString& Text, QString& Taken);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  explicit TKeyboardAccess(QObject* Parent) : QObject(Parent) {}
};
