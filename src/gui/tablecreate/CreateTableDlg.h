#pragma once
// The create-table dialog: schema, table name, the column and index grids over a TCreateTableForm,
// the whole-table type choice, the switch between the form and the CREATE statements, and the
// "Sql Message" window that reports the outcome of OK. It serves the object tree ("Create Table",
// and read-only for "View Table Struct") and, through the core's dialog factory, the wizard's
// "New Table".
#include <QDialog>

#include <memory>
#include <string>

#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/CreateTableForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QsciScintilla;

//! "Sql Message": what OK did, with the statements that were run.
class TSqlMessageForm : public QDialog {
  Q_OBJECT
public:
  explicit TSqlMessageForm(QWidget* Parent = nullptr);
  //! Message is the outcome ("Table created." / "Table create failed."); Detail, when not empty,
  //! is the server's reason shown below it.
  void SetContent(const QString& Message, const QString& Detail, const QString& Sql);

private:
  QLabel* FtxtMessage;
  QLabel* FtxtDetail;
  QsciScintilla* FedtSql;
};

class TCreateTableDlg : public QDialog, public TCreateTableDlgIntf {
  Q_OBJECT
public:
  static constexpr const char* CAPTION_VIEW_SQL = "View SQL";
  static constexpr const char* CAPTION_VIEW_FORM = "View Form";

  //! ReadOnly: the structure view of an existing table (no insert or delete, OK only closes).
  explicit TCreateTableDlg(bool ReadOnly = false, QWidget* Parent = nullptr);

  // TCreateTableDlgIntf
  void SetTableCreator(TTableCreator* Creator) override;
  void FillSchemas(TDBDictionary* Dictionary) override;
  void SelectSchema(const std::string& Schema) override;
  void SetTableName(const std::string& Name) override;
  void SetFieldTypes(const TStringList& NameTypes) override;
  void LoadTableInfo(const TTableInfo& Info) override;
  bool ShowModal() override;
  std::string GetTableName() const override;
  bool Created() const override { return FCreated; }

  bool ReadOnly() const { return FReadOnly; }
  //! Runs the checks; on the first failure shows its message, brings its page to the front,
  //! selects the offending cell and answers false.
  bool CheckForm();
  //! "View SQL" (true) or "View Form" (false).
  void ShowSql(bool Sql);
  //! The statements the creator builds from the form as it is now.
  QString BuildSqlText();

  void InsertColumn();
  void DeleteColumn();
  void InsertIndex();
  void DeleteIndex();

  //! OK: in read-only use it only closes; otherwise checks, creates the table and reports in the
  //! "Sql Message" window, closing only when the table was created.
  void accept() override;
  void reject() override;

private:
  void BuildControls();
  QWidget* BuildColumnsPage();
  QWidget* BuildIndexesPage();
  void ApplyCreatorToControls();
  //! Copies the grids into the form model and back.
  void GridsToForm();
  void FormToGrids();
  void WriteColumnRow(int Row, const TCreateTableColumnRow& Values);
  void WriteIndexRow(int Row, const TCreateTableIndexRow& Values);
  void FieldTypeModeChosen(int Index);
  void ColumnCellChanged(int Row, int Column);
  //! Inserts an empty row after the current one (at the top of an empty grid); returns its index.
  static int InsertRowAfterCurrent(QTableWidget* Grid);

  bool FReadOnly;
  bool FCreated = false;
  bool FFillingGrid = false;
  TTableCreator* FCreator = nullptr;
  std::unique_ptr<TCreateTableForm> FForm;

  QLabel* FlblSchema;
  QComboBox* FcbbSchema;
  QLineEdit* FedtTableName;
  QComboBox* FcbbFieldTypeMode;
  QTabWidget* FpcTable;
  QWidget* FtsColumns;
  QWidget* FtsIndexes;
  QTableWidget* FgrdColumns;
  QTableWidget* FgrdIndexes;
  QToolButton* FbtnInsertColumn;
  QToolButton* FbtnDeleteColumn;
  QToolButton* FbtnInsertIndex;
  QToolButton* FbtnDeleteIndex;
  QToolButton* FbtnChangeView;
  QStackedWidget* FViews;
  QWidget* FpnlDesign;
  QWidget* FpnlSql;
  QsciScintilla* FsynSql;
  TSqlMessageForm* FSqlMessage;
};
