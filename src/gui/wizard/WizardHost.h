#pragma once
// The modal dialog that holds a wizard's pages in a stacked widget and shows one at a time. The
// wizard owns the host; the host owns the pages (Qt parent). Any close request (the close box, the
// cancel key) goes to the wizard, which decides whether it ends the wizard.
#include <QDialog>

#include <functional>

class QStackedWidget;
class TWizardDlg;

class TWizardHost : public QDialog {
  Q_OBJECT
public:
  explicit TWizardHost(QWidget* Parent = nullptr);

  //! Takes Page into the stack (the host becomes its parent).
  void AddPage(TWizardDlg* Page);
  //! Makes Page the visible one, with its caption as the window's title.
  void ShowPage(TWizardDlg* Page);
  TWizardDlg* CurrentPage() const;
  //! Ends the modal call with Result.
  void Finish(int Result);

  //! Asked on the close box and the cancel key; the wizard closes the host itself when it agrees.
  std::function<void()> OnCloseRequest;

  void reject() override;

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  QStackedWidget* FStack;
  bool FFinishing = false;
};
