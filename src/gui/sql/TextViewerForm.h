#pragma once
// "Text": a window that shows one long value of the query window's grid, a text or a binary value
// as hexadecimal text. It stays open beside the query window and is reused for the next value.
#include <QDialog>

class QPlainTextEdit;

class TTextViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TTextViewerForm(QWidget* Parent = nullptr);
  void SetText(const QString& Text);
  QString Text() const;

private:
  QPlainTextEdit* FmemText;
};
