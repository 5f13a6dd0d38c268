/*
 * Shows the result of an SQL query in a read-only grid, with the SQL as the window title. The
 * constructor runs the query away from the window's thread and reads at most MAX_ROWS rows as
 * strings. It then fills the grid and a status line that says whether more rows were left unread.
 */
#include "gui/wizard/TableDataDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"
#include "gui/main/ConnectionWork.h"

TTableDataDlg::TTableDataDlg(TDBDictionary* Dictionary, const std::string& Sql, QWidget* Parent) : QDialog(Parent) {
  setObjectName("TableDataDlg");
  setWindowTitle(QString::fromStdString(Sql));
  resize(820, 480);
  auto* Layout = new QVBoxLayout(this);
  FGrid = new QTableWidget(this);
  FGrid->setObjectName("grdData");
  // Cells cannot be edited.
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setTabKeyNavigation(false);
  Layout->addWidget(FGrid, 1);
  FStatus = new QLabel(this);
  FStatus->setObjectName("lblStatus");
  Layout->addWidget(FStatus);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);

  // The rows are read off the window's thread, then shown.
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;
  bool More = false;
  TConnection* const Connection = Dictionary->Connection();
  // The locals are captured by reference and read right after this call, so the work must be
  // finished by the time the call returns.
  RunOffWindowThread(Connection, [&] {
    TQuery Query(Connection);
    Query.SetSQL(Sql);
    Query.Open();
    Names = Query.FieldNames();
    // Reading stops at MAX_ROWS rows, even when the query has more.
    for (; !Query.Eof() && static_cast<int>(Rows.size()) < MAX_ROWS; Query.Next()) {
      std::vector<std::string> Row;
      for (int C = 0; C < Query.FieldCount(); ++C) Row.push_back(Query.Fields(C).AsString());
      Rows.push_back(std::move(Row));
    }
    // More is true when a row was still left after the limit, which makes the status say "more not
    // read".
    More = !Query.Eof();
    Query.Close();
  });
  QStringList Headers;
  for (const std::string& Name : Names) Headers << QString::fromStdString(Name);
  FGrid->setColumnCount(static_cast<int>(Headers.size()));
  FGrid->setHorizontalHeaderLabels(Headers);
  const int Row = static_cast<int>(Rows.size());
  FGrid->setRowCount(Row);
  for (int R = 0; R < Row; ++R)
    for (int C = 0; C < static_cast<int>(Rows[R].size()); ++C)
      FGrid->setItem(R, C, new QTableWidgetItem(QString::fromStdString(Rows[R][C])));
  FGrid->resizeColumnsToContents();
  FStatus->setText(More ? tr("%1 record(s) shown, more not read").arg(Row) : tr("%1 record(s)").arg(Row));
}
