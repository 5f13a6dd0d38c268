#pragma once
// The main window's small dialogs: "Select Convert Type", the log viewer and the about box.
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPlainTextEdit;

//! "Select Convert Type": where the single file comes from ("File" or "Url").
class TSelectSourceFileTypeDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSelectSourceFileTypeDlg(QWidget* Parent = nullptr);
  //! "File" or "Url".
  QString SourceFrom() const;
  QGroupBox* FormatGroup() const { return FrgSourceFormat; }

private:
  QButtonGroup* FFrom;
  QGroupBox* FrgSourceFormat;
};

//! A read-only text window ("Log" for this run's log).
class TLogViewDlg : public QDialog {
  Q_OBJECT
public:
  TLogViewDlg(const QString& Caption, const QString& Text, QWidget* Parent = nullptr);

private:
  QPlainTextEdit* FmemLog;
};

//! "About Tavrolin": icon, product name with the build's architecture, and the version.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* Parent = nullptr);
  //! "Version %s.%s (Release %s Build %s)" of this build.
  static QString VersionText();
  static QString ProductText();
};
