#pragma once
// "Database Information": the type and server version of the logged-on databases, with a button
// that copies the text to the clipboard.
#include <QDialog>

#include <string>

class QPlainTextEdit;

class TDBInfoDlg : public QDialog {
  Q_OBJECT
public:
  //! SourceInfo and DestInfo are the sides' descriptions ("DB Type: ...", line break, "Version:
  //! ..."); the source side is listed only when it has a description.
  TDBInfoDlg(const std::string& SourceInfo, const std::string& DestInfo, QWidget* Parent = nullptr);

  //! "[Source DB]" with its description and an empty line (when there is one), then "[Target DB]"
  //! with its description and an empty line; lines end with "\n".
  static QString InfoText(const std::string& SourceInfo, const std::string& DestInfo);
  //! Puts the whole text on the clipboard.
  void Copy();

private:
  QPlainTextEdit* FmemInfo;
};
