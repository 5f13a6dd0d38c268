#include "gui/wizard/TableDataDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"

TTableDataDlg::TTableDataDlg(TDBDictionary* Dictionary, const std::string& Sql, QWidget* Parent) : QDialog(Parent) {
  setObjectName("TableDataDlg");
  setWindowTitle(QString::fromStdString(Sql));
  resize(820, 480);
  auto* Layout = new QVBoxLayout(this);
  FGrid = new QTableWidget(this);
  FGrid->setObjectName("grdData");
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Layout->addWidget(FGrid, 1);
  FStatus = new QLabel(this);
  FStatus->setObjectName("lblStatus");
  Layout->addWidget(FStatus);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);

  TQuery Query(Dictionary->Connection());
  Query.SetSQL(Sql);
  Query.Open();
  QStringList Headers;
  for (const std::string& Name : Query.FieldNames()) Headers << QString::fromStdString(Name);
  FGrid->setColumnCount(static_cast<int>(Headers.size()));
  FGrid->setHorizontalHeaderLabels(Headers);
  int Row = 0;
  for (; !Query.Eof() && Row < MAX_ROWS; Query.Next(), ++Row) {
    FGrid->insertRow(Row);
    for (int C = 0; C < Query.FieldCount(); ++C)
      FGrid->setItem(Row, C, new QTableWidgetItem(QString::fromStdString(Query.Fields(C).AsString())));
  }
  const bool More = !Query.Eof();
  Query.Close();
  FGrid->resizeColumnsToContents();
  FStatus->setText(QString("%1 record(s)%2").arg(Row).arg(More ? " shown, more not read" : ""));
}
