#include "gui/main/KeyboardAccess.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <algorithm>

namespace {

//! The letter after a single "&" (a mnemonic), or a null character when there is none ("&&" is
//! a literal ampersand).
QChar MnemonicOf(const QString& Text) {
  for (int I = 0; I + 1 < Text.size(); ++I) {
    if (Text[I] != '&') continue;
    if (Text[I + 1] == '&') {
      ++I;
      continue;
    }
    return Text[I + 1].toLower();
  }
  return QChar();
}

//! Gives each text of Items (actions or buttons) without a mnemonic a letter not taken among them;
//! separators and empty texts are passed over.
template <class T>
void ApplyToTexts(const QList<T*>& Items, QString& Taken) {
  for (T* W : Items)
    if (QChar C = MnemonicOf(W->text()); !C.isNull()) Taken += C;
  for (T* W : Items)
    if (!W->text().isEmpty() && MnemonicOf(W->text()).isNull()) W->setText(TKeyboardAccess::WithMnemonic(W->text(), Taken));
}

void ApplyToMenu(QMenu* Menu) {
  QString Taken;
  ApplyToTexts(Menu->actions(), Taken);
}

//! The page of a stacked widget (a wizard page, a tab) that W lies on, the one nearest the window
//! where stacks nest; null when W lies on no such page.
QWidget* StackPageOf(QWidget* W, const QWidget* Window) {
  QWidget* Page = nullptr;
  for (QWidget* P = W; P && P != Window; P = P->parentWidget())
    if (qobject_cast<QStackedWidget*>(P->parentWidget())) Page = P;
  return Page;
}

}  // namespace

QString TKeyboardAccess::WithMnemonic(const QString& Text, QString& Taken) {
  if (QChar C = MnemonicOf(Text); !C.isNull()) {
    Taken += C;
    return Text;
  }
  auto Free = [&Taken](QChar C) { return C.isLetterOrNumber() && !Taken.contains(C.toLower()); };
  int At = -1;
  for (int I = 0; I < Text.size() && At < 0; ++I)
    if ((I == 0 || Text[I - 1].isSpace()) && Free(Text[I])) At = I;
  for (int I = 0; I < Text.size() && At < 0; ++I)
    if (Free(Text[I])) At = I;
  if (At < 0) return Text;
  Taken += Text[At].toLower();
  QString Out = Text;
  Out.insert(At, '&');
  return Out;
}

void TKeyboardAccess::Install() {
  if (!qApp || qApp->findChild<TKeyboardAccess*>(QString(), Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new TKeyboardAccess(qApp));
}

void TKeyboardAccess::Apply(QWidget* Window) {
  if (auto* Menu = qobject_cast<QMenu*>(Window)) {
    ApplyToMenu(Menu);
    return;
  }
  for (QMenuBar* Bar : Window->findChildren<QMenuBar*>()) {
    QString Taken;
    ApplyToTexts(Bar->actions(), Taken);
    for (QAction* A : Bar->actions())
      if (QMenu* M = A->menu()) ApplyToMenu(M);
  }
  // Buttons share one set of letters per window, except that the pages of a stacked widget (only
  // one of them is ever shown) each have the letters the window's other buttons leave: every wizard
  // page has its own Alt+N for "Next". Tool buttons show icons and keep their texts.
  QList<QAbstractButton*> Common;
  QList<QWidget*> Pages;
  QHash<QWidget*, QList<QAbstractButton*>> OnPage;
  for (QAbstractButton* B : Window->findChildren<QAbstractButton*>()) {
    if (B->window() != Window || !(qobject_cast<QPushButton*>(B) || qobject_cast<QCheckBox*>(B) || qobject_cast<QRadioButton*>(B)))
      continue;
    QWidget* Page = StackPageOf(B, Window);
    if (!Page) {
      Common << B;
      continue;
    }
    if (!OnPage.contains(Page)) Pages << Page;
    OnPage[Page] << B;
  }
  // The default button (a wizard page's "Next") chooses first, so that it keeps its first letter
  // whatever the page shows before it.
  const auto DefaultFirst = [](QList<QAbstractButton*>& Buttons) {
    std::stable_partition(Buttons.begin(), Buttons.end(), [](QAbstractButton* B) {
      auto* Push = qobject_cast<QPushButton*>(B);
      return Push && Push->isDefault();
    });
  };
  QString Taken;
  DefaultFirst(Common);
  ApplyToTexts(Common, Taken);
  for (QWidget* Page : Pages) {
    QString PageTaken = Taken;
    DefaultFirst(OnPage[Page]);
    ApplyToTexts(OnPage[Page], PageTaken);
  }
}

bool TKeyboardAccess::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::Show) return false;
  auto* Window = qobject_cast<QWidget*>(Watched);
  if (!Window || !Window->isWindow()) return false;
  // Menus are given letters at each opening: their entries may have changed since.
  if (qobject_cast<QMenu*>(Window) || !Window->property("tavKeyboardAccess").toBool()) {
    Window->setProperty("tavKeyboardAccess", true);
    Apply(Window);
  }
  return false;
}
