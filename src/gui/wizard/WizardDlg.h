#pragma once
// Wizard pages. Every page is a TWizardDlg: the step image on the left ("wimg1", the steps of the
// wizard with the current one highlighted), the page's own controls in its work area, and its own
// buttons at the bottom. A page knows nothing of the other pages: its buttons call the callbacks the
// wizard set (next, back, close), and the wizard decides where to go. Pages live in the wizard's
// host dialog (TWizardHost), which shows one at a time.
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "text/Object.h"

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class TConvertSession;

//! The list of steps drawn on the left of every page; the current step is highlighted.
class TWizardSteps : public QWidget {
  Q_OBJECT
public:
  using TSteps = std::vector<std::pair<std::string, std::string>>;  // caption = comment

  explicit TWizardSteps(QWidget* Parent = nullptr);
  void SetSteps(const TSteps& Steps, int Current);
  const TSteps& Steps() const { return FSteps; }
  int Current() const { return FCurrent; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TSteps FSteps;
  int FCurrent = -1;
};

class TWizardDlg : public QWidget, public TObject {
  Q_OBJECT
public:
  //! FormName becomes the object name (the name in "Can not find ..." messages); Caption the
  //! design caption until the wizard names the page after its step.
  TWizardDlg(const QString& FormName, const QString& Caption, QWidget* Parent = nullptr);

  //! The page's "Next", "Back" and close ("Cancel", or the host's close box while it is shown).
  std::function<void()> OnNext;
  std::function<void()> OnBack;
  std::function<void()> OnClose;

  //! Called by the host after the page became the visible one, and before it is hidden.
  virtual void PageShown() {}
  virtual void PageHidden() {}
  //! Whether a close request may end the wizard now (the convert page refuses while it runs).
  virtual bool CanClose() { return true; }

  TWizardSteps* StepImage() const { return Fwimg1; }
  //! Rebuilds the step image and highlights step Current.
  void SetSteps(const TWizardSteps::TSteps& Steps, int Current) { Fwimg1->SetSteps(Steps, Current); }
  //! The named button of the page, or null.
  QPushButton* Button(const char* Name) const;
  //! Hides the "Back" button (the first page of a wizard).
  void HideBack();

  //! Calls OnNext / OnBack / OnClose when set.
  void DoNext();
  void DoBack();
  void DoClose();

protected:
  //! The area for the page's controls (a vertical layout).
  QVBoxLayout* WorkLayout() const { return FWorkLayout; }
  QHBoxLayout* ButtonLayout() const { return FButtonLayout; }
  //! A button named Name at the end of the button row.
  QPushButton* AddButton(const char* Name, const QString& Caption);
  //! "Back", "Next" (default) and "Cancel", wired to DoBack, DoNext and DoClose.
  void AddNavigationButtons();

private:
  TWizardSteps* Fwimg1;
  QVBoxLayout* FWorkLayout;
  QHBoxLayout* FButtonLayout;
};

//! The summary page.
class TSummaryDlg : public TWizardDlg {
  Q_OBJECT
public:
  using TWizardDlg::TWizardDlg;
  //! Shows the session's description; Session is not owned.
  virtual void SetSession(TConvertSession* Session) = 0;
};

//! The convert page: runs the session and offers stop, save, view and close.
class TConvertDlg : public TWizardDlg {
  Q_OBJECT
public:
  using TWizardDlg::TWizardDlg;
  //! Disables what must not be used during a run and enables "Stop"; SetIdle reverses it.
  virtual void SetRunning() = 0;
  virtual void SetIdle() = 0;
  virtual bool Running() const = 0;

  std::function<void()> OnStop;
  std::function<void()> OnSaveSession;
  //! True when the page may close (the session-saving question was answered).
  std::function<bool()> OnCloseQuery;
  std::function<void()> OnView;
};

//! Stands for a page another part of the interface provides until its class is registered: the
//! step image, a note and the navigation buttons.
class TPlaceholderDlg : public TWizardDlg {
  Q_OBJECT
public:
  TPlaceholderDlg(const QString& FormName, const QString& Caption, QWidget* Parent = nullptr);
};
