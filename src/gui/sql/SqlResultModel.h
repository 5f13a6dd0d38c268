#pragma once
// The rows of an open query as a table model that reads lazily: the query stays open as a forward
// cursor and rows are read into the model only when the view scrolls to the end of those read so
// far (canFetchMore / fetchMore), BATCH_ROWS at a time. Rows read stay in the model, so the view
// can scroll back. Columns listed as highlighted are painted in the selection colour.
//
// Sorting orders the rows read so far (the rest is not read for it); rows read afterwards are
// added at the end, unsorted, and the model is no longer sorted (SortColumn -1). While the rows
// are exported (Lock), the model neither reads, sorts nor writes, so the export's thread may read
// the rows it holds.
#include <QAbstractTableModel>
#include <QSet>

#include <optional>
#include <string>
#include <vector>

#include "db/FieldType.h"

class TQuery;
class TQueryResultEditor;

//! One row as read: canonical text (raw bytes for binary values), nullopt for null.
using TSqlResultRow = std::vector<std::optional<std::string>>;

class TSqlResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  //! Rows read per fetchMore (and when the model is given a query).
  static constexpr int BATCH_ROWS = 200;
  //! Characters of a long text shown in a cell (the text viewer shows all of it).
  static constexpr int CELL_TEXT_LIMIT = 1000;
  //! Bytes of a binary value shown in a cell as hexadecimal text.
  static constexpr int CELL_BYTES_LIMIT = 64;

  explicit TSqlResultModel(QObject* Parent = nullptr);

  //! Shows the open query Query (not owned; it must stay open until Detach) and reads the first
  //! batch of rows. Editor, when given, decides which cells may be changed (not owned).
  void Attach(TQuery* Query, TQueryResultEditor* Editor = nullptr);
  //! Forgets the query and the rows.
  void Detach();
  //! Reads every remaining row.
  void FetchAll();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  //! Writes a changed value through the editor; false (with ErrorRaised) when the server refused it.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  //! Orders the rows read so far by Column (nulls first when ascending; numbers by value, other
  //! values by their text, letter case last); the current cell and the selection follow their rows.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
  //! The column the rows are sorted by, -1 when they are in the query's order (or were read since).
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

  //! While locked the model reads no rows, sorts nothing and writes nothing: its rows stay as they
  //! are for a reader on another thread.
  void Lock(bool Locked);
  bool Locked() const { return FLocked; }
  //! Adds rows read elsewhere from the model's query (which is then at its end when AtEnd).
  void AppendRows(std::vector<TSqlResultRow> Rows, bool AtEnd);
  //! The current row of the open Query (Columns fields); the query stays on it.
  static TSqlResultRow ReadRow(TQuery& Query, size_t Columns);
  //! Value as text for copying, viewing and exporting: binary values in hexadecimal, "" for null.
  static QString ValueText(const std::optional<std::string>& Value, TFieldType Type);

  //! Rows read from the query so far.
  int FetchedRows() const { return static_cast<int>(FRows.size()); }
  const std::vector<TSqlResultRow>& Rows() const { return FRows; }
  const std::vector<TFieldType>& FieldTypes() const { return FTypes; }
  bool AtEnd() const { return FAtEnd; }
  bool Editable() const;
  const QStringList& FieldNames() const { return FNames; }
  TFieldType FieldType(int Column) const { return FTypes.at(Column); }
  //! The value as read (canonical text, raw bytes for binary values); nullopt for null.
  const std::optional<std::string>& RawValue(int Row, int Column) const { return FRows.at(Row).at(Column); }
  //! The value as text for copying and viewing: binary values in hexadecimal, "" for null.
  QString Text(int Row, int Column) const;
  //! Columns painted as selected.
  void SetHighlighted(QSet<int> Columns);

  static bool IsMemoType(TFieldType Type);
  static bool IsBinaryType(TFieldType Type);
  static QString ToHex(const std::string& Bytes, int Limit = -1);

signals:
  //! Reading rows or writing a value failed; Message is the error box's text (the server's message
  //! and the place it came from).
  void ErrorRaised(const QString& Message);
  //! More rows were read, or the end of the rows was found.
  void RowsFetched(int Total);

private:
  void ReadRows(int Count);

  TQuery* FQuery = nullptr;
  TQueryResultEditor* FEditor = nullptr;
  QStringList FNames;
  std::vector<TFieldType> FTypes;
  std::vector<TSqlResultRow> FRows;
  bool FAtEnd = true;
  bool FLocked = false;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  QSet<int> FHighlighted;
};
