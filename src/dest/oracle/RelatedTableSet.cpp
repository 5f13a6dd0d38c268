/*
 * Builds, from the load options, the set of tables a related load writes: the record table at
 * index 0, then each related table. Each table holds its columns, key positions, statement
 * creator, value binder and per-record rows. Open must run first. Per batch, StartBatch sizes
 * every table's Rows, AddRow fills them parent before child, and RemoveRecord and CountWritten act
 * on one record across all tables. RaiseIfCancelled and CallBreakable turn a server-side
 * cancellation into EWriteCancelled for every writer.
 */
#include "dest/oracle/RelatedTableSet.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

void RaiseIfCancelled(const std::exception& E) {
  // The bare throw rethrows the exception being handled, so this is only called from inside a
  // catch block. Other errors return, for the caller to report.
  if (dynamic_cast<const EWriteCancelled*>(&E)) throw;
  if (const auto* Server = dynamic_cast<const EDatabaseError*>(&E); Server && Server->ErrorCode() == ORA_CANCELLED)
    throw EWriteCancelled(E.what(), 0);
}

void CallBreakable(TConnection& Connection, const std::function<void()>& Call) {
  try {
    RunBreakableCall(Connection, Call);
  } catch (const std::exception& E) {
    RaiseIfCancelled(E);
    // Anything other than a cancellation propagates unchanged.
    throw;
  }
}

void TRelatedTableSet::Open(TConnection& Connection, const TRelatedTablesOptions& Options,
                            const TDBTableStruct& RecordStruct, TDBObjectFactory* Factory) {
  // Reopening starts from an empty set.
  FTables.clear();
  // The tables are read over the writer's connection: loads running at once each use their own.
  const std::unique_ptr<TDBDictionary> Dictionary = TDBObjectFactory::CreateDictionary(&Connection);
  // One more than the related tables: index I > 0 reads Options.Tables[I - 1].
  const size_t Count = Options.Tables.size() + 1;
  for (size_t I = 0; I < Count; ++I) {
    auto T = std::make_unique<TTable>();
    TTable& Tab = *T;
    Tab.Label = I == 0 ? std::string("the record table") : "related table " + std::to_string(I);
    const TRelatedKey& Key = Options.KeyOf(static_cast<int>(I));
    Tab.Struct.SetObjectFactory(Factory);
    TStringList Formats, NullIfs;
    if (I == 0) {
      Tab.Struct.SetSchema(RecordStruct.Schema());
      Tab.Struct.SetTable(RecordStruct.Table());
      for (int F = 0; F < RecordStruct.FieldNames().Count(); ++F) Tab.Columns.push_back(RecordStruct.FieldNames().Strings(F));
      Formats = RecordStruct.DateFormats();
      NullIfs = RecordStruct.NullIfTexts();
    } else {
      const TRelatedTable& R = Options.Tables[I - 1];
      Tab.Parent = R.Parent;
      Tab.Struct.SetSchema(R.Schema);
      Tab.Struct.SetTable(R.Table);
      for (const TRelatedField& F : R.Fields) {
        Tab.Columns.push_back(F.Column);
        if (!F.Format.empty()) Formats.SetValue(F.Column, F.Format);
        if (!F.NullIf.empty()) NullIfs.SetValue(F.Column, F.NullIf);
      }
    }
    // Only this many leading columns are copied from mapped values in AddRow; the ones added below
    // are filled there from other sources.
    Tab.MappedCount = static_cast<int>(Tab.Columns.size());
    auto Listed = [&Tab](const std::string& Name) {
      for (size_t C = 0; C < Tab.Columns.size(); ++C)
        if (SameText(Tab.Columns[C], Name)) return static_cast<int>(C);
      return -1;
    };
    // A name already listed, mapped or added earlier, is refused. With 3 mapped columns, 2 parent
    // key columns and a position column, ParentKeyAt is 3, the second parent key is at 4 and
    // PositionAt is 5.
    auto AddColumn = [&](const std::string& Name, const std::string& Role) {
      if (Listed(Name) >= 0)
        throw EConvertError("Column " + Name + " of " + Tab.Label + " (" + Tab.Struct.Table() + ") is mapped and is its " +
                            Role + " as well");
      Tab.Columns.push_back(Name);
      return static_cast<int>(Tab.Columns.size()) - 1;
    };
    if (I > 0) {
      const TRelatedTable& R = Options.Tables[I - 1];
      // Only the first index is kept; the other parent key columns follow it in order, and code
      // elsewhere reaches them as ParentKeyAt + K.
      if (!R.ParentKeyColumns.empty()) Tab.ParentKeyAt = AddColumn(R.ParentKeyColumns[0], "parent key column");
      for (size_t K = 1; K < R.ParentKeyColumns.size(); ++K) AddColumn(R.ParentKeyColumns[K], "parent key column");
      if (!R.PositionColumn.empty()) Tab.PositionAt = AddColumn(R.PositionColumn, "position column");
    }
    if (Key.Generated()) {
      // The generated key is the key's first column; the loop below then finds it and puts it into
      // KeyAt.
      Tab.GeneratedAt = AddColumn(Key.Columns[0], "generated key");
      Tab.Sequence = Key.Sequence;
      Tab.SequenceSql = QuotedSequenceName(Key.Sequence);
    }
    // Each key column must already be listed, whether mapped or added above, and KeyAt holds its
    // column index.
    for (const std::string& K : Key.Columns) {
      const int At = Listed(K);
      if (At < 0)
        throw EConvertError("Key column " + K + " of " + Tab.Label + " (" + Tab.Struct.Table() +
                            ") is neither mapped nor a parent key, position or generated column");
      Tab.KeyAt.push_back(At);
    }
    // The table's own spelling of each column, as the one-table map does.
    Tab.Struct.SetLoadType(TLoadType::Append);
    Tab.Struct.FillStruct(Connection, *Dictionary);
    const TStringList& All = Tab.Struct.AllColumns();
    TStringList Names;
    // Columns found among the table's columns take the spelling stored there; others are kept as
    // given.
    for (std::string& C : Tab.Columns) {
      const int At = All.IndexOf(C);
      if (At >= 0) C = All.Strings(At);
      Names.Add(C);
    }
    Tab.Struct.SetFieldNames(Names);
    // Date formats and null-if texts are re-keyed under the table's spelling where the column is
    // found.
    for (int F = 0; F < Formats.Count(); ++F) {
      const int At = All.IndexOf(Formats.Names(F));
      Tab.Struct.DateFormats().SetValue(At >= 0 ? All.Strings(At) : Formats.Names(F), Formats.ValueFromIndex(F));
    }
    for (int F = 0; F < NullIfs.Count(); ++F) {
      const int At = All.IndexOf(NullIfs.Names(F));
      Tab.Struct.NullIfTexts().SetValue(At >= 0 ? All.Strings(At) : NullIfs.Names(F), NullIfs.ValueFromIndex(F));
    }
    Tab.Creator.SetTableStruct(&Tab.Struct);
    try {
      Tab.Creator.CheckLoadable();
    } catch (const std::exception& E) {
      // The error is tagged with the table's label and name so the failing table can be
      // identified.
      throw EConvertError(std::string(E.what()) + " (" + Tab.Label + ", " + Tab.Struct.Table() + ")");
    }
    // Types is indexed like the creator's fields, which is the index the binders use.
    for (int F = 0; F < Tab.Creator.FieldCount(); ++F) Tab.Types.push_back(Tab.Creator.FieldType(F));
    if (Key.Generated()) {
      TQuery Q(&Connection);
      Q.SetSQL(TSqlCreator::GetSequenceCheckSql(Tab.SequenceSql));
      try {
        // Only opening the check query matters: any error there means the sequence cannot be read.
        Q.Open();
      } catch (const std::exception& E) {
        throw EConvertError("Sequence " + Key.Sequence + " of " + Tab.Label + " can not be read: " + E.what());
      }
    }
    Tab.Binder = std::make_unique<TValueBinder>(Tab.Creator);
    Tab.Binder->UseConnection(Connection);
    FTables.push_back(std::move(T));
  }
}

std::string TRelatedTableSet::TableName(size_t Index) const {
  const TTable& T = *FTables.at(Index);
  // The schema prefix is added only when a schema is set.
  return T.Struct.Schema().empty() ? T.Struct.Table() : T.Struct.Schema() + "." + T.Struct.Table();
}

bool TRelatedTableSet::IsParent(size_t Index) const {
  // True when any table names Index as its parent.
  return std::any_of(FTables.begin(), FTables.end(), [Index](const auto& C) { return C->Parent == static_cast<int>(Index); });
}

// A child of the record table matches its parent key columns to the record table's key parameters.
// A deeper table's parent key must be IN the select of its parent's key rows under the parent's
// own condition, built recursively. A grandchild thus gets "its parent key in (select the child's
// key from the child where the child's parent key matches the record's key)". Callers pass a child
// table's index.
std::string TRelatedTableSet::RecordRowsCondition(size_t Index) const {
  const TTable& Record = *FTables[0];
  const TTable& Tab = *FTables.at(Index);
  const TTable& Parent = *FTables[static_cast<size_t>(Tab.Parent)];
  std::vector<int> Own;
  for (size_t K = 0; K < Parent.KeyAt.size(); ++K) Own.push_back(Tab.ParentKeyAt + static_cast<int>(K));
  if (Tab.Parent == 0) {
    std::vector<std::string> Key;
    for (const int K : Record.KeyAt) Key.push_back(Record.Creator.ParamExpressions()[static_cast<size_t>(K)]);
    return Tab.Creator.GetMatchCondition(Own, Key);
  }
  return Tab.Creator.GetInCondition(
      Own, Parent.Creator.GetSelectWhereSql(Parent.KeyAt, RecordRowsCondition(static_cast<size_t>(Tab.Parent))));
}

void TRelatedTableSet::StartBatch(size_t Records) {
  // Every table gets one empty row list per record of the batch.
  for (auto& T : FTables) T->Rows.assign(Records, {});
}

void TRelatedTableSet::AddRow(size_t Table, size_t Record, const std::vector<std::string>& Mapped, int Parent,
                              int Position, const std::string& Key) {
  TTable& Tab = *FTables[Table];
  std::vector<std::string> V(Tab.Columns.size());
  // Mapped values beyond MappedCount are ignored, and missing ones stay empty.
  for (size_t C = 0; C < Mapped.size() && C < static_cast<size_t>(Tab.MappedCount); ++C) V[C] = Mapped[C];
  if (Tab.ParentKeyAt >= 0) {
    const TTable& P = *FTables[static_cast<size_t>(Tab.Parent)];
    // The parent row must already be in this record, because at() throws otherwise. Its key
    // values, which may be a generated key, become this row's parent key.
    const std::vector<std::string>& ParentRow = P.Rows[Record].at(static_cast<size_t>(Parent)).Values;
    for (size_t K = 0; K < P.KeyAt.size(); ++K)
      V[static_cast<size_t>(Tab.ParentKeyAt) + K] = ParentRow[static_cast<size_t>(P.KeyAt[K])];
  }
  if (Tab.PositionAt >= 0) V[static_cast<size_t>(Tab.PositionAt)] = std::to_string(Position);
  if (Tab.GeneratedAt >= 0) V[static_cast<size_t>(Tab.GeneratedAt)] = Key;
  Tab.Rows[Record].push_back({std::move(V), Parent});
}

void TRelatedTableSet::RemoveRecord(size_t Record) {
  // Later records shift down by one, in every table.
  for (auto& T : FTables) T->Rows.erase(T->Rows.begin() + static_cast<std::ptrdiff_t>(Record));
}

void TRelatedTableSet::CountWritten(size_t Record) {
  // Adds the record's row count in each table to that table's running total.
  for (auto& T : FTables) T->Written += static_cast<int64_t>(T->Rows[Record].size());
}
