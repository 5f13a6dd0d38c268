#pragma once
// "Propose Tables...": the statements that create the proposed related-tables model (per table its
// sequence, when its key is generated, and its CREATE TABLE), one editable text each, in creation
// order. "Create Tables" hands the edited statements to the creator given (which runs them all or
// nothing); its error is shown in the dialog, which stays open for another try.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

class TProposeTablesDlg : public QDialog {
  Q_OBJECT
public:
  //! Creates the objects of the statements it is given; raises with the reason when it fails.
  using TCreate = std::function<void(const std::vector<std::string>& Statements)>;

  TProposeTablesDlg(const std::vector<std::string>& Statements, TCreate Create, QWidget* Parent = nullptr);
  //! The statements as they stand in the editors (empty ones left out).
  std::vector<std::string> Statements() const;

private:
  void CreateTables();

  TCreate FCreate;
  std::vector<QPlainTextEdit*> FEditors;
  QLabel* FError = nullptr;
};
