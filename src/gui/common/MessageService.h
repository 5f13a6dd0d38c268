#pragma once
// The one way the interface shows a message box or asks a question. By default it opens modal
// boxes; a test installs a handler that records the request and answers at once, so no test ever
// blocks on a box.
#include <QString>

#include <functional>

class QWidget;

enum class TMessageKind { mkInformation, mkError, mkQuestion };

struct TMessageRequest {
  TMessageKind Kind = TMessageKind::mkInformation;
  QString Title;
  QString Text;
  //! Questions: the answer Enter gives (OK, or Cancel for a question whose OK destroys data).
  bool DefaultOk = true;
};

class TMessageService {
public:
  //! Answers a request: true for "OK" (questions), ignored otherwise.
  using THandler = std::function<bool(const TMessageRequest& Request)>;

  //! Installs Handler in place of the boxes; an empty one restores them.
  static void SetHandler(THandler Handler);

  //! An information box titled with the application's name.
  static void Information(QWidget* Parent, const QString& Text);
  //! An error box with Title ("System Error", or the application's name when empty).
  static void Error(QWidget* Parent, const QString& Text, const QString& Title = QString());
  //! An OK/Cancel question; true for OK. DefaultOk false makes Cancel the default button.
  static bool Confirm(QWidget* Parent, const QString& Text, bool DefaultOk = true);
};
