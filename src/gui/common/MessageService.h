#pragma once
// The one way the interface shows a message box or asks a question. By default it opens modal
// boxes; a test installs a handler that records the request and answers at once, so no test ever
// blocks on a box.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum class TMessageKind { mkInformation, mkError, mkQuestion };

struct TMessageRequest {
  TMessageKind Kind = TMessageKind::mkInformation;
  QString Title;
  QString Text;
  //! Questions: the answer Enter gives (OK, or Cancel for a question whose OK destroys data).
  bool DefaultOk = true;
  //! A question answered by verbs ("Save", "Discard", "Cancel"): the buttons in order; empty for
  //! an OK/Cancel question.
  QStringList Buttons;
};

//! The answers to a question about work that would be lost.
enum class TUnsavedAnswer { Save, Discard, Cancel };

class TMessageService {
public:
  //! Answers a request: non-zero for "OK" (OK/Cancel questions), the index of the button chosen
  //! (questions with Buttons), ignored otherwise.
  using THandler = std::function<int(const TMessageRequest& Request)>;

  //! Installs Handler in place of the boxes; an empty one restores them.
  static void SetHandler(THandler Handler);

  //! An information box titled with the application's name.
  static void Information(QWidget* Parent, const QString& Text);
  //! An error box with Title ("System Error", or the application's name when empty).
  static void Error(QWidget* Parent, const QString& Text, const QString& Title = QString());
  //! An OK/Cancel question; true for OK. DefaultOk false makes Cancel the default button.
  static bool Confirm(QWidget* Parent, const QString& Text, bool DefaultOk = true);
  //! A question whose buttons carry the verbs Buttons; answers the index of the one chosen.
  //! Enter gives Default, Escape and the close box give Cancel (both indexes into Buttons).
  static int Ask(QWidget* Parent, const QString& Text, const QStringList& Buttons, int Default, int Cancel);
  //! "Save", "Discard" or "Cancel" for work that would be lost; Enter saves, Escape cancels.
  static TUnsavedAnswer AskUnsaved(QWidget* Parent, const QString& Text);
};
