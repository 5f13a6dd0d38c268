#pragma once
// A read-only text window, shared by the main window (this run's log) and the wizard (a file).
#include <QDialog>

class QPlainTextEdit;

//! A read-only text window ("Log" for this run's log).
class TLogViewDlg : public QDialog {
  Q_OBJECT
public:
  //! Note, when given, is a line above the text that says what the text is ("lblLogNote").
  TLogViewDlg(const QString& Caption, const QString& Text, QWidget* Parent = nullptr, const QString& Note = QString());

private:
  QPlainTextEdit* FmemLog;
};
