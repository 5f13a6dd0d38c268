#pragma once
// A modal window with the rows of one SELECT statement: the run page's "View" of the destination
// table. It reads at most MAX_ROWS rows; the status line says when there were more.
#include <QDialog>

#include <string>

class QLabel;
class QTableWidget;
class TDBDictionary;

class TTableDataDlg : public QDialog {
  Q_OBJECT
public:
  //! Rows read into the grid at most.
  static constexpr int MAX_ROWS = 1000;

  //! Runs Sql on the dictionary's connection (not owned) at once; a failing query raises.
  TTableDataDlg(TDBDictionary* Dictionary, const std::string& Sql, QWidget* Parent = nullptr);

private:
  QTableWidget* FGrid;
  QLabel* FStatus;
};
