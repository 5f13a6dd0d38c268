#pragma once
// The rows of an open query as a table model that reads lazily: the query stays open as a forward
// cursor and rows are read into the model only when the view scrolls to the end of those read so
// far (canFetchMore / fetchMore), BATCH_ROWS at a time. Rows read stay in the model, so the view
// can scroll back. Columns listed as highlighted are painted in the selection colour.
#include <QAbstractTableModel>
#include <QSet>

#include <optional>
#include <string>
#include <vector>

#include "db/FieldType.h"

class TQuery;
class TQueryResultEditor;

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

  //! Rows read from the query so far.
  int FetchedRows() const { return static_cast<int>(FRows.size()); }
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
  //! Reading rows or writing a value failed with the server's message.
  void ErrorRaised(const QString& Message);
  //! More rows were read, or the end of the rows was found.
  void RowsFetched(int Total);

private:
  void ReadRows(int Count);

  TQuery* FQuery = nullptr;
  TQueryResultEditor* FEditor = nullptr;
  QStringList FNames;
  std::vector<TFieldType> FTypes;
  std::vector<std::vector<std::optional<std::string>>> FRows;
  bool FAtEnd = true;
  QSet<int> FHighlighted;
};
