#include "dest/oracle/RelatedTablesWriter.h"

#include <algorithm>
#include <set>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/DBError.h"
#include "dest/oracle/BatchOperateExecutor.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

using namespace TextUtil;

//! One table of the set and its insert.
struct TRelatedTablesWriter::TTable {
  std::string Label;  // "the record table" or "related table n"
  int Parent = -1;
  TDBTableStruct Struct;
  TSqlCreator Creator;
  std::unique_ptr<TQuery> Insert;
  std::vector<TParam*> Params;
  std::vector<TFieldType> Types;
  std::unique_ptr<TValueBinder> Binder;
  TParamValue Value;
  //! Append and Replace: the insert bound as arrays (the one-table array path's statement), its
  //! parameters (per field, then the second parameters of the dates read here), each field's second
  //! parameter in ArrayParams or -1, and the rows per execution.
  std::unique_ptr<TQuery> ArrayInsert;
  std::vector<TParam*> ArrayParams;
  std::vector<int> TextSlots;
  int ArraySize = 0;
  //! Per element of the array being bound: the index in the batch of the record of its row.
  std::vector<int> SlotRecord;
  //! Update/Upsert, the record table: the update by the key, its parameters per field.
  std::unique_ptr<TQuery> Update;
  std::vector<TParam*> UpdateParams;
  //! Update/Upsert, a child table: deletes the rows of one record (by the record table's key), its
  //! parameters per key column of the record table.
  std::unique_ptr<TQuery> DeleteByKey;
  std::vector<TParam*> DeleteKeyParams;
  //! The written columns: the mapped fields, then the parent-key columns, the position column and a
  //! generated key column, as far as the table has them.
  std::vector<std::string> Columns;
  int MappedCount = 0;
  int ParentKeyAt = -1;
  int PositionAt = -1;
  int GeneratedAt = -1;
  //! The sequence as the session names it (for messages), and as SQL text ("SCHEMA"."SEQ").
  std::string Sequence;
  std::string SequenceSql;
  //! Index in Columns of each of this table's key columns.
  std::vector<int> KeyAt;
  int64_t Written = 0;
  //! Update/Upsert: of Written, the rows written for records that were there already (the record
  //! table's rows updated, a child table's rows inserted again), and the child rows they replaced.
  int64_t Replaced = 0;
  int64_t Deleted = 0;
  //! Update/Upsert, per record of the batch last tried: -1 when the record's row was not there,
  //! else the rows of this table deleted for it (0 for the record table, whose row is updated).
  std::vector<int64_t> DeletedFor;
  //! Script output: per written column, the SQL written in place of a value ("" for the value as a
  //! literal): the generated key's NEXTVAL, a parent key's CURRVAL.
  std::vector<std::string> Raw;
  //! Update/Upsert script, a table whose generated key is a parent key: the scalar subquery that
  //! reads a row's key back by its parent key and position, with their parameters.
  std::string KeySelect;
  //! Script output: the insert, and the insert ... select from dual a guard is added to.
  std::string InsertSql;
  std::string SelectSql;
  //! Update/Upsert: the record table's update; a child table's delete of one record's rows.
  std::string UpdateSql;
  std::string DeleteSql;
  //! Rows of the batch being written (per record, per row: the written values).
  std::vector<std::vector<std::vector<std::string>>> Rows;
};

TRelatedTablesWriter::TRelatedTablesWriter(TConnection& Connection, const TRelatedTablesOptions& Options,
                                           const TDBTableStruct& RecordStruct, TDBObjectFactory* Factory)
    : FConnection(Connection), FOptions(Options), FRecordStruct(RecordStruct), FFactory(Factory) {}

TRelatedTablesWriter::~TRelatedTablesWriter() {
  if (FConnection.Connected() && FConnection.InTransaction()) {
    try {
      FConnection.Rollback();
    } catch (const std::exception&) {
    }
  }
}

std::string TRelatedTablesWriter::TableName(int Index) const {
  const TTable& T = *FTables.at(static_cast<size_t>(Index));
  return T.Struct.Schema().empty() ? T.Struct.Table() : T.Struct.Schema() + "." + T.Struct.Table();
}

int64_t TRelatedTablesWriter::RowsWritten(int Index) const { return FTables.at(static_cast<size_t>(Index))->Written; }

int64_t TRelatedTablesWriter::RowsReplaced(int Index) const { return FTables.at(static_cast<size_t>(Index))->Replaced; }

int64_t TRelatedTablesWriter::RowsDeleted(int Index) const { return FTables.at(static_cast<size_t>(Index))->Deleted; }

namespace {

//! A call of the batch that a Stop broke (ORA-01013, see RunBreakableCall) is raised as
//! EWriteCancelled, which no record's failure handling takes; Flush counts the batch's records.
void RaiseIfCancelled(const std::exception& E) {
  if (dynamic_cast<const EWriteCancelled*>(&E)) throw;
  if (const auto* Server = dynamic_cast<const EDatabaseError*>(&E); Server && Server->ErrorCode() == ORA_CANCELLED)
    throw EWriteCancelled(E.what(), 0);
}

}  // namespace

void TRelatedTablesWriter::CallBreakable(const std::function<void()>& Call) {
  try {
    RunBreakableCall(FConnection, Call);
  } catch (const std::exception& E) {
    RaiseIfCancelled(E);
    throw;
  }
}

void TRelatedTablesWriter::Check() {
  const std::vector<std::string> Problems = FOptions.Problems();
  if (!Problems.empty()) throw EConvertError(Join(Problems, "\r\n"));
  const TLoadType LoadType = FRecordStruct.LoadType();
  FReplace = LoadType == TLoadType::Replace;
  FKeyed = IsKeyedLoad(LoadType);
  FUpsert = LoadType == TLoadType::Upsert;
  if (FKeyed) {
    // A re-sent record is found by the key it carries: a key drawn from a sequence is in no file.
    if (FOptions.RecordKey.Columns.empty())
      throw EConvertError(std::string("An ") + LoadTypeName(LoadType) +
                          " load of related tables needs the record table's key ([RelatedTables] KeyColumns)");
    if (FOptions.RecordKey.Generated())
      throw EConvertError(std::string("An ") + LoadTypeName(LoadType) + " load finds a record by its key, which must "
                          "be read from the file: the record table's key is drawn from sequence " +
                          FOptions.RecordKey.Sequence);
  }
  FTables.clear();
  // The tables are read over this writer's connection: loads running at once each use their own.
  const std::unique_ptr<TDBDictionary> Dictionary = TDBObjectFactory::CreateDictionary(&FConnection);
  const size_t Count = FOptions.Tables.size() + 1;
  for (size_t I = 0; I < Count; ++I) {
    auto T = std::make_unique<TTable>();
    TTable& Tab = *T;
    Tab.Label = I == 0 ? std::string("the record table") : "related table " + std::to_string(I);
    const TRelatedKey& Key = FOptions.KeyOf(static_cast<int>(I));
    Tab.Struct.SetObjectFactory(FFactory);
    TStringList Formats, NullIfs;
    if (I == 0) {
      Tab.Struct.SetSchema(FRecordStruct.Schema());
      Tab.Struct.SetTable(FRecordStruct.Table());
      for (int F = 0; F < FRecordStruct.FieldNames().Count(); ++F) Tab.Columns.push_back(FRecordStruct.FieldNames().Strings(F));
      Formats = FRecordStruct.DateFormats();
      NullIfs = FRecordStruct.NullIfTexts();
    } else {
      const TRelatedTable& R = FOptions.Tables[I - 1];
      Tab.Parent = R.Parent;
      Tab.Struct.SetSchema(R.Schema);
      Tab.Struct.SetTable(R.Table);
      for (const TRelatedField& F : R.Fields) {
        Tab.Columns.push_back(F.Column);
        if (!F.Format.empty()) Formats.SetValue(F.Column, F.Format);
        if (!F.NullIf.empty()) NullIfs.SetValue(F.Column, F.NullIf);
      }
    }
    Tab.MappedCount = static_cast<int>(Tab.Columns.size());
    auto Listed = [&Tab](const std::string& Name) {
      for (size_t C = 0; C < Tab.Columns.size(); ++C)
        if (SameText(Tab.Columns[C], Name)) return static_cast<int>(C);
      return -1;
    };
    auto AddColumn = [&](const std::string& Name, const std::string& Role) {
      if (Listed(Name) >= 0)
        throw EConvertError("Column " + Name + " of " + Tab.Label + " (" + Tab.Struct.Table() + ") is mapped and is its " +
                            Role + " as well");
      Tab.Columns.push_back(Name);
      return static_cast<int>(Tab.Columns.size()) - 1;
    };
    if (I > 0) {
      const TRelatedTable& R = FOptions.Tables[I - 1];
      if (!R.ParentKeyColumns.empty()) Tab.ParentKeyAt = AddColumn(R.ParentKeyColumns[0], "parent key column");
      for (size_t K = 1; K < R.ParentKeyColumns.size(); ++K) AddColumn(R.ParentKeyColumns[K], "parent key column");
      if (!R.PositionColumn.empty()) Tab.PositionAt = AddColumn(R.PositionColumn, "position column");
    }
    if (Key.Generated()) {
      Tab.GeneratedAt = AddColumn(Key.Columns[0], "generated key");
      Tab.Sequence = Key.Sequence;
      Tab.SequenceSql = QuotedSequenceName(Key.Sequence);
    }
    for (const std::string& K : Key.Columns) {
      const int At = Listed(K);
      if (At < 0)
        throw EConvertError("Key column " + K + " of " + Tab.Label + " (" + Tab.Struct.Table() +
                            ") is neither mapped nor a parent key, position or generated column");
      Tab.KeyAt.push_back(At);
    }
    // The table's own spelling of each column, as the one-table map does.
    Tab.Struct.SetLoadType(TLoadType::Append);
    Tab.Struct.FillStruct(FConnection, *Dictionary);
    const TStringList& All = Tab.Struct.AllColumns();
    TStringList Names;
    for (std::string& C : Tab.Columns) {
      const int At = All.IndexOf(C);
      if (At >= 0) C = All.Strings(At);
      Names.Add(C);
    }
    Tab.Struct.SetFieldNames(Names);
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
      throw EConvertError(std::string(E.what()) + " (" + Tab.Label + ", " + Tab.Struct.Table() + ")");
    }
    Tab.Insert = std::make_unique<TQuery>(&FConnection);
    Tab.Insert->SetSQL(Tab.Creator.GetInsertSql());
    Tab.Insert->Prepare();
    for (int F = 0; F < Tab.Creator.FieldCount(); ++F) {
      Tab.Params.push_back(&Tab.Insert->ParamByName(Tab.Creator.ParamName(F)));
      Tab.Types.push_back(Tab.Creator.FieldType(F));
    }
    if (Key.Generated()) {
      // The sequence must be there; a query that reads no row draws no value (CONNECT BY LEVEL
      // would read one row whatever its bound).
      TQuery Q(&FConnection);
      Q.SetSQL("SELECT " + Tab.SequenceSql + ".NEXTVAL FROM DUAL WHERE 1 = 0");
      try {
        Q.Open();
      } catch (const std::exception& E) {
        throw EConvertError("Sequence " + Key.Sequence + " of " + Tab.Label + " can not be read: " + E.what());
      }
    }
    Tab.Binder = std::make_unique<TValueBinder>(Tab.Creator);
    Tab.Binder->UseConnection(FConnection);
    if (!FKeyed && !FScript) {  // a script writes statements, never arrays
      Tab.ArrayInsert = std::make_unique<TQuery>(&FConnection);
      std::vector<TFieldType> ArrayTypes;
      Tab.ArraySize = TBatchOperateExecutor::PrepareArrayInsert(*Tab.ArrayInsert, Tab.Creator, *Tab.Binder,
                                                                Tab.ArrayParams, Tab.TextSlots, ArrayTypes);
      Tab.ArrayInsert->Prepare();
    }
    FTables.push_back(std::move(T));
  }
  // A parent key refers to the parent's key: as many columns, checked above by the model.
  if (FKeyed) PrepareKeyed();
  if (FScript) PrepareScript();
}

void TRelatedTablesWriter::PrepareScript() {
  // CURRVAL names the last value drawn from a sequence: two tables drawing from one sequence would
  // make a child take the other table's key.
  std::set<std::string> Sequences;
  for (const auto& T : FTables)
    if (!T->Sequence.empty() && !Sequences.insert(T->SequenceSql).second)
      throw EConvertError("An SQL script of related tables takes each generated key from a sequence of its own: " +
                          T->Sequence + " serves more than one table");
  FScriptGenerated = !Sequences.empty();
  for (size_t I = 0; I < FTables.size(); ++I) {
    TTable& Tab = *FTables[I];
    Tab.Raw.assign(Tab.Columns.size(), std::string());
    if (Tab.GeneratedAt >= 0) Tab.Raw[static_cast<size_t>(Tab.GeneratedAt)] = Tab.SequenceSql + ".NEXTVAL";
    const TDBHelper& H = Tab.Creator.DBHelper();
    const bool IsParent = std::any_of(FTables.begin(), FTables.end(),
                                      [I](const auto& C) { return C->Parent == static_cast<int>(I); });
    if (FKeyed && Tab.GeneratedAt >= 0 && IsParent) {
      // Update and Upsert: a child takes its parent's generated key by a subquery on the parent's
      // parent key and position, not by CURRVAL, which a server refuses before the session's
      // first NEXTVAL (an Update's first record may insert nothing).
      if (Tab.PositionAt < 0 || Tab.ParentKeyAt < 0)
        throw EConvertError("An SQL script of an " + std::string(LoadTypeName(FRecordStruct.LoadType())) +
                            " load finds the generated key of " + Tab.Label + " (" + Tab.Struct.Table() +
                            ") by its parent key and position: the table needs a position column");
      const std::vector<std::string>& Expressions = Tab.Creator.ParamExpressions();
      std::string Where;
      const size_t ParentKeys = FTables[static_cast<size_t>(Tab.Parent)]->KeyAt.size();
      for (size_t K = 0; K < ParentKeys; ++K) {
        const size_t At = static_cast<size_t>(Tab.ParentKeyAt) + K;
        Where += H.QuoteName(Tab.Columns[At]) + "=" + Expressions[At] + " and ";
      }
      Where += H.QuoteName(Tab.Columns[static_cast<size_t>(Tab.PositionAt)]) + "=" +
               Expressions[static_cast<size_t>(Tab.PositionAt)];
      Tab.KeySelect = "(select " + H.QuoteName(Tab.Columns[static_cast<size_t>(Tab.GeneratedAt)]) + " from " +
                      H.GetFullTableName(Tab.Struct.Schema(), Tab.Struct.Table()) + " where " + Where + ")";
    }
    if (Tab.ParentKeyAt >= 0 && !FKeyed) {
      // A parent key that is (or carries) a generated key is the current value of its sequence.
      const TTable& Parent = *FTables[static_cast<size_t>(Tab.Parent)];
      for (size_t K = 0; K < Parent.KeyAt.size(); ++K) {
        const std::string& From = Parent.Raw[static_cast<size_t>(Parent.KeyAt[K])];
        if (!From.empty())
          Tab.Raw[static_cast<size_t>(Tab.ParentKeyAt) + K] = From.substr(0, From.rfind('.')) + ".CURRVAL";
      }
    }
    Tab.InsertSql = Tab.Creator.GetInsertSql();
    Tab.SelectSql = "insert into " + H.GetFullTableName(Tab.Struct.Schema(), Tab.Struct.Table()) + " (" +
                    H.GetQuotedNameList(Tab.Creator.FieldNames()) + ")\r\n  select " +
                    Join(Tab.Creator.ParamExpressions(), ",") + " from dual";
  }
}

void TRelatedTablesWriter::PrepareKeyed() {
  TTable& Record = *FTables[0];
  const TDBHelper& H = Record.Creator.DBHelper();
  const std::vector<std::string>& Expressions = Record.Creator.ParamExpressions();
  auto FullName = [](TTable& T) { return T.Creator.DBHelper().GetFullTableName(T.Struct.Schema(), T.Struct.Table()); };
  // The record table's key condition, its values bound as the record's insert binds them.
  std::string KeyCondition;
  for (const int K : Record.KeyAt)
    KeyCondition += std::string(KeyCondition.empty() ? "" : " and ") + H.QuoteName(Record.Columns[static_cast<size_t>(K)]) +
                    "=" + Expressions[static_cast<size_t>(K)];
  std::string Sets;
  for (size_t C = 0; C < Record.Columns.size(); ++C) {
    if (std::find(Record.KeyAt.begin(), Record.KeyAt.end(), static_cast<int>(C)) != Record.KeyAt.end()) continue;
    Sets += std::string(Sets.empty() ? "" : ",") + H.QuoteName(Record.Columns[C]) + "=" + Expressions[C];
  }
  // Nothing but the key mapped: the update only tells whether the row is there.
  if (Sets.empty()) {
    const std::string First = H.QuoteName(Record.Columns[static_cast<size_t>(Record.KeyAt[0])]);
    Sets = First + "=" + First;
  }
  FKeyCondition = KeyCondition;
  Record.UpdateSql = "update " + FullName(Record) + " set " + Sets + " where " + KeyCondition;
  Record.Update = std::make_unique<TQuery>(&FConnection);
  Record.Update->SetSQL(Record.UpdateSql);
  Record.Update->Prepare();
  for (int F = 0; F < Record.Creator.FieldCount(); ++F)
    Record.UpdateParams.push_back(&Record.Update->ParamByName(Record.Creator.ParamName(F)));

  // Table I's rows of one record: by the record's key for a child of the record table, else those
  // whose parent key is among the keys of the parent's rows of that record.
  std::vector<std::string> Conditions(FTables.size());
  for (size_t I = 1; I < FTables.size(); ++I) {
    TTable& Tab = *FTables[I];
    const TDBHelper& TH = Tab.Creator.DBHelper();
    const TTable& Parent = *FTables[static_cast<size_t>(Tab.Parent)];
    std::vector<std::string> Own;
    for (size_t K = 0; K < Parent.KeyAt.size(); ++K)
      Own.push_back(TH.QuoteName(Tab.Columns[static_cast<size_t>(Tab.ParentKeyAt) + K]));
    if (Tab.Parent == 0) {
      for (size_t K = 0; K < Own.size(); ++K)
        Conditions[I] += std::string(K ? " and " : "") + Own[K] + "=" +
                         Expressions[static_cast<size_t>(Record.KeyAt[K])];
    } else {
      std::vector<std::string> ParentKey;
      for (const int K : Parent.KeyAt) ParentKey.push_back(TH.QuoteName(Parent.Columns[static_cast<size_t>(K)]));
      const auto Tuple = [](const std::vector<std::string>& Names) {
        return Names.size() == 1 ? Names[0] : "(" + Join(Names, ",") + ")";
      };
      Conditions[I] = Tuple(Own) + " in (select " + Join(ParentKey, ",") + " from " +
                      FullName(*FTables[static_cast<size_t>(Tab.Parent)]) + " where " +
                      Conditions[static_cast<size_t>(Tab.Parent)] + ")";
    }
    Tab.DeleteSql = "delete from " + FullName(Tab) + " where " + Conditions[I];
    Tab.DeleteByKey = std::make_unique<TQuery>(&FConnection);
    Tab.DeleteByKey->SetSQL(Tab.DeleteSql);
    Tab.DeleteByKey->Prepare();
    for (const int K : Record.KeyAt)
      Tab.DeleteKeyParams.push_back(&Tab.DeleteByKey->ParamByName(Record.Creator.ParamName(K)));
  }
}

void TRelatedTablesWriter::Start() {
  if (!FReplace) return;
  if (FScript) {
    for (size_t I = FTables.size(); I-- > 0;) FScript(FTables[I]->Creator.GetDeleteSql());
    return;
  }
  // The deletes are breakable as a batch's calls are (a long delete held up by a lock); a broken one
  // raises EWriteCancelled with no records, and the transaction goes back whole: nothing is emptied.
  // The commit is never broken.
  FConnection.StartTransaction();
  try {
    for (size_t I = FTables.size(); I-- > 0;) {
      // A Stop that has come starts no delete: those run already go back with the transaction.
      if (BreakScopeStopRequested()) throw EWriteCancelled(STOPPED_BEFORE_EMPTYING, 0);
      TQuery Q(&FConnection);
      Q.SetSQL(FTables[I]->Creator.GetDeleteSql());
      CallBreakable([&] { Q.Execute(); });
    }
  } catch (const std::exception&) {
    if (FConnection.Connected() && FConnection.InTransaction()) FConnection.Rollback();
    throw;
  }
  FConnection.Commit();
}

void TRelatedTablesWriter::Add(TRecord Record) {
  FBatch.push_back(std::move(Record));
  if (static_cast<int>(FBatch.size()) >= BATCH_RECORDS) Flush();
}

void TRelatedTablesWriter::DrawKeys(const std::vector<TRecord*>& Batch) {
  // Each record's written values: its mapped values, then parent keys, position and generated key.
  for (size_t T = 0; T < FTables.size(); ++T) {
    TTable& Tab = *FTables[T];
    Tab.Rows.assign(Batch.size(), {});
    std::vector<std::string> Keys;
    if (Tab.GeneratedAt >= 0 && FScript) {
      // The script draws its keys when it runs (Raw); the rows keep an empty value.
      size_t Needed = 0;
      for (TRecord* R : Batch) Needed += T == 0 ? 1 : R->Rows.Tables[T - 1].size();
      Keys.assign(Needed, std::string());
    } else if (Tab.GeneratedAt >= 0) {
      size_t Needed = 0;
      for (TRecord* R : Batch) Needed += T == 0 ? 1 : R->Rows.Tables[T - 1].size();
      if (Needed > 0) {
        TQuery Q(&FConnection);
        // The count is bound: one text for every batch size, parsed once.
        Q.SetSQL("SELECT " + Tab.SequenceSql + ".NEXTVAL FROM DUAL CONNECT BY LEVEL <= :KEY_COUNT");
        Q.ParamByName("KEY_COUNT").SetAsInteger(static_cast<int64_t>(Needed));
        CallBreakable([&] { Q.Open(); });
        for (; !Q.Eof(); Q.Next()) Keys.push_back(Q.Fields(0).AsString());
        if (Keys.size() != Needed)
          throw Exception("Sequence " + Tab.Sequence + " gave " + std::to_string(Keys.size()) + " values for " +
                          std::to_string(Needed) + " rows");
      }
    }
    size_t NextKey = 0;
    for (size_t B = 0; B < Batch.size(); ++B) {
      TRecord& R = *Batch[B];
      auto Compose = [&](const std::vector<std::string>& Mapped, int Parent, int Position) {
        std::vector<std::string> V(Tab.Columns.size());
        for (size_t C = 0; C < Mapped.size() && C < static_cast<size_t>(Tab.MappedCount); ++C) V[C] = Mapped[C];
        if (Tab.ParentKeyAt >= 0) {
          const TTable& P = *FTables[static_cast<size_t>(Tab.Parent)];
          const std::vector<std::string>& ParentRow = P.Rows[B].at(static_cast<size_t>(Parent));
          for (size_t K = 0; K < P.KeyAt.size(); ++K) V[static_cast<size_t>(Tab.ParentKeyAt) + K] = ParentRow[static_cast<size_t>(P.KeyAt[K])];
        }
        if (Tab.PositionAt >= 0) V[static_cast<size_t>(Tab.PositionAt)] = std::to_string(Position);
        if (Tab.GeneratedAt >= 0) V[static_cast<size_t>(Tab.GeneratedAt)] = Keys[NextKey++];
        Tab.Rows[B].push_back(std::move(V));
      };
      if (T == 0) Compose(R.Values, 0, 0);
      else
        for (const TShapedRow& Row : R.Rows.Tables[T - 1]) Compose(Row.Values, Row.Parent, Row.Position);
    }
  }
}

void TRelatedTablesWriter::BindRow(TTable& T, const std::vector<std::string>& Values) {
  for (size_t I = 0; I < T.Params.size(); ++I) {
    T.Binder->Bind(static_cast<int>(I), T.Types[I], Values[I], T.Value);
    T.Binder->Put(static_cast<int>(I), T.Types[I], T.Value, *T.Params[I]);
  }
}

void TRelatedTablesWriter::BindKey(const std::vector<std::string>& Row, const std::vector<TParam*>& Params) {
  TTable& Record = *FTables[0];
  for (size_t K = 0; K < Params.size(); ++K) {
    const int At = Record.KeyAt[K];
    const TFieldType Type = Record.Types[static_cast<size_t>(At)];
    Record.Binder->Bind(At, Type, Row[static_cast<size_t>(At)], Record.Value);
    Record.Binder->Put(At, Type, Record.Value, *Params[K]);
  }
}

int TRelatedTablesWriter::TryWriteKeyed(const std::vector<TRecord*>& Batch, std::vector<bool>& Unmatched,
                                        int& FailedTable, std::string& Message) {
  Unmatched.assign(Batch.size(), false);
  for (auto& Tab : FTables) Tab->DeletedFor.assign(Batch.size(), -1);
  TTable& Record = *FTables[0];
  FConnection.StartTransaction();
  for (size_t B = 0; B < Batch.size(); ++B) {
    size_t T = 0;
    try {
      const std::vector<std::string>& Row = Record.Rows[B].at(0);
      for (size_t I = 0; I < Record.UpdateParams.size(); ++I) {
        Record.Binder->Bind(static_cast<int>(I), Record.Types[I], Row[I], Record.Value);
        Record.Binder->Put(static_cast<int>(I), Record.Types[I], Record.Value, *Record.UpdateParams[I]);
      }
      CallBreakable([&] { Record.Update->Execute(); });
      if (Record.Update->RowsAffected() == 0) {
        if (!FUpsert) {
          Unmatched[B] = true;
          continue;
        }
        BindRow(Record, Row);
        CallBreakable([&] { Record.Insert->Execute(); });
      } else {
        // The record was there: its children go, deepest tables first, and come again below.
        Record.DeletedFor[B] = 0;
        for (T = FTables.size(); T-- > 1;) {
          BindKey(Row, FTables[T]->DeleteKeyParams);
          CallBreakable([&] { FTables[T]->DeleteByKey->Execute(); });
          FTables[T]->DeletedFor[B] = FTables[T]->DeleteByKey->RowsAffected();
        }
      }
      for (T = 1; T < FTables.size(); ++T) {
        TTable& Tab = *FTables[T];
        for (const std::vector<std::string>& ChildRow : Tab.Rows[B]) {
          BindRow(Tab, ChildRow);
          CallBreakable([&] { Tab.Insert->Execute(); });
        }
      }
    } catch (const std::exception& E) {
      RaiseIfCancelled(E);
      FailedTable = static_cast<int>(std::min(T, FTables.size() - 1));
      Message = E.what();
      FConnection.Rollback();
      return static_cast<int>(B);
    }
  }
  FConnection.Commit();
  return -1;
}

int TRelatedTablesWriter::TryWrite(const std::vector<TRecord*>& Batch, int& FailedTable, std::string& Message) {
  FConnection.StartTransaction();
  for (size_t T = 0; T < FTables.size(); ++T) {
    TTable& Tab = *FTables[T];
    // The table's rows of the whole batch, record after record, in arrays of up to ArraySize rows.
    size_t B = 0, R = 0;
    for (;;) {
      int Filled = 0;
      Tab.SlotRecord.clear();
      for (; Filled < Tab.ArraySize && B < Batch.size();) {
        if (R >= Tab.Rows[B].size()) {
          ++B;
          R = 0;
          continue;
        }
        try {
          BindArrayRow(Tab, Filled, Tab.Rows[B][R]);
        } catch (const std::exception& E) {
          // A value that cannot be read: its record is known without asking the server.
          FailedTable = static_cast<int>(T);
          Message = E.what();
          FConnection.Rollback();
          return static_cast<int>(B);
        }
        Tab.SlotRecord.push_back(static_cast<int>(B));
        ++Filled;
        ++R;
      }
      if (Filled == 0) break;
      try {
        CallBreakable([&] { Tab.ArrayInsert->Execute(Filled, 0); });
      } catch (const std::exception& E) {
        RaiseIfCancelled(E);
        FConnection.Rollback();
        // The server named the failing row: its record goes. Otherwise the rows are written one by
        // one to find it.
        const auto* Array = dynamic_cast<const EArrayDMLError*>(&E);
        if (Array && Array->FailedRow() >= 0 && Array->FailedRow() < Filled) {
          FailedTable = static_cast<int>(T);
          Message = E.what();
          return Tab.SlotRecord[static_cast<size_t>(Array->FailedRow())];
        }
        return TryWriteRows(Batch, FailedTable, Message);
      }
    }
  }
  FConnection.Commit();
  return -1;
}

void TRelatedTablesWriter::BindArrayRow(TTable& T, int Slot, const std::vector<std::string>& Values) {
  for (size_t I = 0; I < T.Types.size(); ++I) {
    const int Text = T.TextSlots[I];
    T.Binder->Bind(static_cast<int>(I), T.Types[I], Values[I], T.ArrayParams[I]->Item(Slot),
                   Text >= 0 ? &T.ArrayParams[static_cast<size_t>(Text)]->Item(Slot) : nullptr);
  }
}

int TRelatedTablesWriter::TryWriteRows(const std::vector<TRecord*>& Batch, int& FailedTable, std::string& Message) {
  FConnection.StartTransaction();
  for (size_t T = 0; T < FTables.size(); ++T) {
    TTable& Tab = *FTables[T];
    for (size_t B = 0; B < Batch.size(); ++B) {
      for (const std::vector<std::string>& Row : Tab.Rows[B]) {
        try {
          BindRow(Tab, Row);
          CallBreakable([&] { Tab.Insert->Execute(); });
        } catch (const std::exception& E) {
          RaiseIfCancelled(E);
          FailedTable = static_cast<int>(T);
          Message = E.what();
          FConnection.Rollback();
          return static_cast<int>(B);
        }
      }
    }
  }
  FConnection.Commit();
  return -1;
}

void TRelatedTablesWriter::Flush() {
  if (FBatch.empty()) return;
  std::vector<TRecord*> Batch;
  for (TRecord& R : FBatch) Batch.push_back(&R);
  if (FScript) {
    FlushScript(Batch);
    FBatch.clear();
    return;
  }
  std::vector<bool> Unmatched;
  try {
    DrawKeys(Batch);
    for (;;) {
      int FailedTable = -1;
      std::string Message;
      const int Failed = Batch.empty()  ? -1
                         : FKeyed ? TryWriteKeyed(Batch, Unmatched, FailedTable, Message)
                                  : TryWrite(Batch, FailedTable, Message);
      if (Failed < 0) break;
      ++FRecordsRejected;
      if (FOnReject) FOnReject(*Batch[static_cast<size_t>(Failed)], TableName(FailedTable), Message);
      // The batch goes again without the record, its keys as drawn.
      Batch.erase(Batch.begin() + Failed);
      for (auto& T : FTables) T->Rows.erase(T->Rows.begin() + Failed);
    }
  } catch (const EWriteCancelled& E) {
    // A Stop broke a call of the batch: the transaction goes back whole, and the records not
    // rejected before are neither loaded nor rejected.
    const int Cancelled = static_cast<int>(Batch.size());
    if (FConnection.Connected() && FConnection.InTransaction()) FConnection.Rollback();
    FBatch.clear();
    throw EWriteCancelled(E.what(), Cancelled);
  }
  int64_t Matched = 0;
  for (size_t B = 0; B < Batch.size(); ++B) {
    if (B < Unmatched.size() && Unmatched[B]) {
      ++FRecordsUnmatched;
      continue;
    }
    ++Matched;
    for (auto& T : FTables) {
      const auto Rows = static_cast<int64_t>(T->Rows[B].size());
      T->Written += Rows;
      if (B < T->DeletedFor.size() && T->DeletedFor[B] >= 0) {
        T->Replaced += Rows;
        T->Deleted += T->DeletedFor[B];
      }
    }
  }
  FRecordsWritten += Matched;
  FBatch.clear();
}

// --- script output ----------------------------------------------------------------------------

std::string TRelatedTablesWriter::KeySql(size_t T, const TRecord& Record, size_t B, size_t R, size_t Column) {
  TTable& Tab = *FTables[T];
  if (static_cast<int>(Column) == Tab.GeneratedAt) {
    if (Tab.KeySelect.empty()) return std::string();
    // The row's key read back by its parent key and position.
    std::string Sql = Tab.KeySelect;
    const std::vector<std::string>& Values = Tab.Rows[B][R];
    for (size_t K = 0; K < FTables[static_cast<size_t>(Tab.Parent)]->KeyAt.size(); ++K) {
      const int At = Tab.ParentKeyAt + static_cast<int>(K);
      const std::string Parent = KeySql(T, Record, B, R, static_cast<size_t>(At));
      Sql = Parent.empty() ? Tab.Binder->ReplaceParamWithValue(Sql, At, Values[static_cast<size_t>(At)])
                           : Tab.Creator.ReplaceParamWithSql(Sql, At, Parent);
    }
    return Tab.Binder->ReplaceParamWithValue(Sql, Tab.PositionAt, Values[static_cast<size_t>(Tab.PositionAt)]);
  }
  if (Tab.ParentKeyAt < 0 || static_cast<int>(Column) < Tab.ParentKeyAt) return std::string();
  const TTable& Parent = *FTables[static_cast<size_t>(Tab.Parent)];
  const size_t K = Column - static_cast<size_t>(Tab.ParentKeyAt);
  if (K >= Parent.KeyAt.size()) return std::string();
  // A parent key column: the parent row's key column, which may itself be read back.
  const size_t ParentRow = T == 0 ? 0 : static_cast<size_t>(Record.Rows.Tables[T - 1][R].Parent);
  return KeySql(static_cast<size_t>(Tab.Parent), Record, B, ParentRow, static_cast<size_t>(Parent.KeyAt[K]));
}

std::string TRelatedTablesWriter::ScriptInsert(size_t T, const TRecord& Record, size_t B, size_t R, const std::string& Guard) {
  TTable& Tab = *FTables[T];
  FScriptTable = T;
  const std::vector<std::string>& Values = Tab.Rows[B][R];
  std::string Sql = Guard.empty() ? Tab.InsertSql : Tab.SelectSql;
  for (int I = 0; I < Tab.Creator.FieldCount(); ++I) {
    std::string Raw = Tab.Raw[static_cast<size_t>(I)];
    if (Raw.empty() && FKeyed && I != Tab.GeneratedAt) Raw = KeySql(T, Record, B, R, static_cast<size_t>(I));
    Sql = Raw.empty() ? Tab.Binder->ReplaceParamWithValue(Sql, I, Values[static_cast<size_t>(I)])
                      : Tab.Creator.ReplaceParamWithSql(Sql, I, Raw);
  }
  // The guard's values are in place already: it is added after this table's own.
  return Guard.empty() ? TrimRight(Sql) : Sql + Guard;
}

std::string TRelatedTablesWriter::WithRecordKey(std::string Text, const std::vector<std::string>& Row) {
  TTable& Record = *FTables[0];
  for (const int K : Record.KeyAt) Text = Record.Binder->ReplaceParamWithValue(Text, K, Row[static_cast<size_t>(K)]);
  return Text;
}

void TRelatedTablesWriter::ScriptChildren(const TRecord& Record, size_t B, size_t Parent, int ParentRow,
                                          const std::string& Guard, std::vector<std::pair<size_t, std::string>>& Out) {
  for (size_t T = 1; T < FTables.size(); ++T) {
    TTable& Tab = *FTables[T];
    if (Tab.Parent != static_cast<int>(Parent)) continue;
    const std::vector<TShapedRow>& Shaped = Record.Rows.Tables[T - 1];
    for (size_t R = 0; R < Shaped.size(); ++R) {
      if (Shaped[R].Parent != ParentRow) continue;
      Out.emplace_back(T, ScriptInsert(T, Record, B, R, Guard));
      ScriptChildren(Record, B, T, static_cast<int>(R), Guard, Out);
    }
  }
}

void TRelatedTablesWriter::FlushScript(std::vector<TRecord*>& Batch) {
  DrawKeys(Batch);
  TTable& Record = *FTables[0];
  // Each record's statements (table, text) in the order a record alone is written; a record whose
  // value cannot be written is rejected before any of its statements is.
  std::vector<std::vector<std::pair<size_t, std::string>>> Statements(Batch.size());
  std::vector<bool> Rejected(Batch.size(), false);
  for (size_t B = 0; B < Batch.size(); ++B) {
    std::vector<std::pair<size_t, std::string>>& Out = Statements[B];
    size_t T = 0;
    FScriptTable = 0;
    try {
      const std::vector<std::string>& Row = Record.Rows[B].at(0);
      std::string Guard;
      if (FKeyed) {
        // The record's children go (deepest tables first), its row is updated or inserted, its
        // children come again.
        const std::string Condition = WithRecordKey(FKeyCondition, Row);
        for (T = FTables.size(); T-- > 1;) Out.emplace_back(T, WithRecordKey(FTables[T]->DeleteSql, Row));
        T = 0;
        std::string Update = Record.UpdateSql;
        for (int I = 0; I < Record.Creator.FieldCount(); ++I)
          Update = Record.Binder->ReplaceParamWithValue(Update, I, Row[static_cast<size_t>(I)]);
        Out.emplace_back(0, Update);
        const TDBHelper& H = Record.Creator.DBHelper();
        const std::string Exists =
            "select 1 from " + H.GetFullTableName(Record.Struct.Schema(), Record.Struct.Table()) + " where " + Condition;
        if (FUpsert) Out.emplace_back(0, ScriptInsert(0, *Batch[B], B, 0, " where not exists (" + Exists + ")"));
        else Guard = " where exists (" + Exists + ")";
      } else {
        Out.emplace_back(0, ScriptInsert(0, *Batch[B], B, 0, ""));
      }
      if (FScriptGenerated) {
        ScriptChildren(*Batch[B], B, 0, 0, Guard, Out);
      } else {
        for (T = 1; T < FTables.size(); ++T)
          for (size_t R = 0; R < FTables[T]->Rows[B].size(); ++R) Out.emplace_back(T, ScriptInsert(T, *Batch[B], B, R, Guard));
      }
    } catch (const std::exception& E) {
      const size_t Failed = FScriptTable;
      Rejected[B] = true;
      Out.clear();
      ++FRecordsRejected;
      if (FOnReject) FOnReject(*Batch[B], TableName(static_cast<int>(Failed)), E.what());
    }
  }
  if (!FKeyed && !FScriptGenerated) {
    // As the database writer: the batch's rows table by table.
    for (size_t T = 0; T < FTables.size(); ++T)
      for (size_t B = 0; B < Batch.size(); ++B)
        for (const auto& [Table, Text] : Statements[B])
          if (Table == T) FScript(Text);
  } else {
    for (size_t B = 0; B < Batch.size(); ++B)
      for (const auto& Statement : Statements[B]) FScript(Statement.second);
  }
  for (size_t B = 0; B < Batch.size(); ++B) {
    if (Rejected[B]) continue;
    ++FRecordsWritten;
    for (auto& Tab : FTables) Tab->Written += static_cast<int64_t>(Tab->Rows[B].size());
  }
}
