#pragma once
// The program's help: HTML pages shipped with it (doc/help in the source tree), shown in one
// browser window of the program's own. Every window, dialog and wizard page has a topic (a page and
// an anchor); F1 anywhere and the dialogs' "Help" buttons open the topic of the window they are in,
// "Help > Content" the contents page.
//
// The pages are looked for beside the executable ("help", where the build puts them) and then in
// the installed tree (TAVROLIN_HELP_FROM_BIN, relative to the executable's folder).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;
class QTextBrowser;

//! The topic of the contents page.
inline constexpr const char* HELP_CONTENTS = "index.html";

class THelpBrowser : public QWidget {
  Q_OBJECT
public:
  //! The folder of the help pages: the one set by SetHelpFolder, else the first candidate beside
  //! the executable that holds the contents page; empty when none does.
  static QString HelpFolder();
  //! The help folder for an executable in ExecutableFolder: "help" beside it (the build tree) or
  //! TAVROLIN_HELP_FROM_BIN from it (the installed tree), whichever holds the contents page.
  static QString FindHelpFolder(const QString& ExecutableFolder);
  //! Makes Folder the help folder (an empty text returns to looking beside the executable).
  static void SetHelpFolder(const QString& Folder);
  //! The topic of Widget: that of the nearest window, dialog or wizard page it is part of (by object
  //! name), else that of the visible part of its window that has one (the wizard's shown page,
  //! wherever the focus rests), the contents page when none has one.
  static QString TopicFor(const QWidget* Widget);
  //! Shows Topic ("page.html" or "page.html#anchor") in the help window, made when needed; a
  //! message says so when the pages are not installed. Answers the window, or null then.
  static THelpBrowser* ShowTopic(const QString& Topic);
  //! The open help window, or null.
  static THelpBrowser* Current();
  //! Installs F1 (the topic of the focused window) on the running application; a second call does
  //! nothing.
  static void Install();

  //! The shown page's title and address.
  QString Title() const;
  QUrl Source() const;

protected:
  //! Escape closes the window, as it closes the program's dialogs.
  void keyPressEvent(QKeyEvent* Event) override;

private:
  explicit THelpBrowser(QWidget* Parent);
  QTextBrowser* FBrowser;
};

//! Connects Button to the help topic of the window it is in.
void ConnectHelpButton(QAbstractButton* Button);
