#include "dest/oracle/RelatedScriptWriter.h"

#include <set>

#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TRelatedScriptWriter::TRelatedScriptWriter(TRelatedTableSet& Tables, TLoadType LoadType, TStatementSink Sink)
    : FTables(Tables), FSink(std::move(Sink)), FKeyed(IsKeyedLoad(LoadType)), FUpsert(LoadType == TLoadType::Upsert) {
  // CURRVAL names the last value drawn from a sequence: two tables drawing from one sequence would
  // make a child take the other table's key.
  std::set<std::string> Sequences;
  for (size_t I = 0; I < Tables.Count(); ++I)
    if (!Tables[I].Sequence.empty() && !Sequences.insert(Tables[I].SequenceSql).second)
      throw EConvertError("An SQL script of related tables takes each generated key from a sequence of its own: " +
                          Tables[I].Sequence + " serves more than one table");
  FGenerated = !Sequences.empty();
  FPerTable.resize(Tables.Count());
  const TRelatedTableSet::TTable& Record = Tables[0];
  if (FKeyed) {
    FKeyCondition = Record.Creator.GetKeyCondition(Record.KeyAt);
    FPerTable[0].UpdateSql = Record.Creator.GetUpdateByKeySql(Record.KeyAt);
    for (size_t I = 1; I < Tables.Count(); ++I)
      FPerTable[I].DeleteSql = Tables[I].Creator.GetDeleteWhereSql(Tables.RecordRowsCondition(I));
  }
  for (size_t I = 0; I < Tables.Count(); ++I) {
    const TRelatedTableSet::TTable& Tab = Tables[I];
    TScriptTable& Own = FPerTable[I];
    Own.Raw.assign(Tab.Columns.size(), std::string());
    if (Tab.GeneratedAt >= 0) Own.Raw[static_cast<size_t>(Tab.GeneratedAt)] = Tab.SequenceSql + ".NEXTVAL";
    if (FKeyed && Tab.GeneratedAt >= 0 && Tables.IsParent(I)) {
      // Update and Upsert: a child takes its parent's generated key by a subquery on the parent's
      // parent key and position, not by CURRVAL, which a server refuses before the session's
      // first NEXTVAL (an Update's first record may insert nothing).
      if (Tab.PositionAt < 0 || Tab.ParentKeyAt < 0)
        throw EConvertError("An SQL script of an " + std::string(LoadTypeName(LoadType)) +
                            " load finds the generated key of " + Tab.Label + " (" + Tab.Struct.Table() +
                            ") by its parent key and position: the table needs a position column");
      std::vector<int> Finders;
      const size_t ParentKeys = Tables[static_cast<size_t>(Tab.Parent)].KeyAt.size();
      for (size_t K = 0; K < ParentKeys; ++K) Finders.push_back(Tab.ParentKeyAt + static_cast<int>(K));
      Finders.push_back(Tab.PositionAt);
      Own.KeySelect = "(" + Tab.Creator.GetSelectWhereSql({Tab.GeneratedAt}, Tab.Creator.GetKeyCondition(Finders)) + ")";
    }
    if (Tab.ParentKeyAt >= 0 && !FKeyed) {
      // A parent key that is (or carries) a generated key is the current value of its sequence.
      const TRelatedTableSet::TTable& Parent = Tables[static_cast<size_t>(Tab.Parent)];
      const TScriptTable& ParentOwn = FPerTable[static_cast<size_t>(Tab.Parent)];
      for (size_t K = 0; K < Parent.KeyAt.size(); ++K) {
        const std::string& From = ParentOwn.Raw[static_cast<size_t>(Parent.KeyAt[K])];
        if (!From.empty())
          Own.Raw[static_cast<size_t>(Tab.ParentKeyAt) + K] = From.substr(0, From.rfind('.')) + ".CURRVAL";
      }
    }
    Own.InsertSql = Tab.Creator.GetInsertSql();
    Own.SelectSql = Tab.Creator.GetInsertSelectSql();
  }
}

void TRelatedScriptWriter::Start() {
  for (size_t I = FTables.Count(); I-- > 0;) FSink(FTables[I].Creator.GetDeleteSql());
}

std::string TRelatedScriptWriter::KeySql(size_t T, size_t B, size_t R, size_t Column) {
  TRelatedTableSet::TTable& Tab = FTables[T];
  if (static_cast<int>(Column) == Tab.GeneratedAt) {
    const std::string& KeySelect = FPerTable[T].KeySelect;
    if (KeySelect.empty()) return std::string();
    // The row's key read back by its parent key and position.
    std::string Sql = KeySelect;
    const std::vector<std::string>& Values = Tab.Rows[B][R].Values;
    for (size_t K = 0; K < FTables[static_cast<size_t>(Tab.Parent)].KeyAt.size(); ++K) {
      const int At = Tab.ParentKeyAt + static_cast<int>(K);
      const std::string Parent = KeySql(T, B, R, static_cast<size_t>(At));
      Sql = Parent.empty() ? Tab.Binder->ReplaceParamWithValue(Sql, At, Values[static_cast<size_t>(At)])
                           : Tab.Creator.ReplaceParamWithSql(Sql, At, Parent);
    }
    return Tab.Binder->ReplaceParamWithValue(Sql, Tab.PositionAt, Values[static_cast<size_t>(Tab.PositionAt)]);
  }
  if (Tab.ParentKeyAt < 0 || static_cast<int>(Column) < Tab.ParentKeyAt) return std::string();
  const TRelatedTableSet::TTable& Parent = FTables[static_cast<size_t>(Tab.Parent)];
  const size_t K = Column - static_cast<size_t>(Tab.ParentKeyAt);
  if (K >= Parent.KeyAt.size()) return std::string();
  // A parent key column: the parent row's key column, which may itself be read back.
  const size_t ParentRow = static_cast<size_t>(Tab.Rows[B][R].Parent);
  return KeySql(static_cast<size_t>(Tab.Parent), B, ParentRow, static_cast<size_t>(Parent.KeyAt[K]));
}

std::string TRelatedScriptWriter::Insert(size_t T, size_t B, size_t R, const std::string& Guard) {
  TRelatedTableSet::TTable& Tab = FTables[T];
  const TScriptTable& Own = FPerTable[T];
  FTable = T;
  const std::vector<std::string>& Values = Tab.Rows[B][R].Values;
  std::string Sql = Guard.empty() ? Own.InsertSql : Own.SelectSql;
  for (int I = 0; I < Tab.Creator.FieldCount(); ++I) {
    std::string Raw = Own.Raw[static_cast<size_t>(I)];
    if (Raw.empty() && FKeyed && I != Tab.GeneratedAt) Raw = KeySql(T, B, R, static_cast<size_t>(I));
    Sql = Raw.empty() ? Tab.Binder->ReplaceParamWithValue(Sql, I, Values[static_cast<size_t>(I)])
                      : Tab.Creator.ReplaceParamWithSql(Sql, I, Raw);
  }
  // The guard's values are in place already: it is added after this table's own.
  return Guard.empty() ? TrimRight(Sql) : Sql + Guard;
}

std::string TRelatedScriptWriter::WithRecordKey(std::string Text, const std::vector<std::string>& Row) {
  TRelatedTableSet::TTable& Record = FTables[0];
  for (const int K : Record.KeyAt) Text = Record.Binder->ReplaceParamWithValue(Text, K, Row[static_cast<size_t>(K)]);
  return Text;
}

void TRelatedScriptWriter::Children(size_t B, size_t Parent, int ParentRow, const std::string& Guard,
                                    std::vector<TStatement>& Out) {
  for (size_t T = 1; T < FTables.Count(); ++T) {
    const TRelatedTableSet::TTable& Tab = FTables[T];
    if (Tab.Parent != static_cast<int>(Parent)) continue;
    for (size_t R = 0; R < Tab.Rows[B].size(); ++R) {
      if (Tab.Rows[B][R].Parent != ParentRow) continue;
      Out.emplace_back(T, Insert(T, B, R, Guard));
      Children(B, T, static_cast<int>(R), Guard, Out);
    }
  }
}

void TRelatedScriptWriter::RecordStatements(size_t B, std::vector<TStatement>& Out) {
  TRelatedTableSet::TTable& Record = FTables[0];
  const std::vector<std::string>& Row = Record.Rows[B].at(0).Values;
  std::string Guard;
  if (FKeyed) {
    // The record's children go (deepest tables first), its row is updated or inserted, its
    // children come again.
    const std::string Condition = WithRecordKey(FKeyCondition, Row);
    for (size_t T = FTables.Count(); T-- > 1;) Out.emplace_back(T, WithRecordKey(FPerTable[T].DeleteSql, Row));
    std::string Update = FPerTable[0].UpdateSql;
    for (int I = 0; I < Record.Creator.FieldCount(); ++I)
      Update = Record.Binder->ReplaceParamWithValue(Update, I, Row[static_cast<size_t>(I)]);
    Out.emplace_back(0, Update);
    const std::string Exists = Record.Creator.GetExistsSql(Condition);
    if (FUpsert) Out.emplace_back(0, Insert(0, B, 0, " where not exists (" + Exists + ")"));
    else Guard = " where exists (" + Exists + ")";
  } else {
    Out.emplace_back(0, Insert(0, B, 0, ""));
  }
  if (FGenerated) {
    Children(B, 0, 0, Guard, Out);
  } else {
    for (size_t T = 1; T < FTables.Count(); ++T)
      for (size_t R = 0; R < FTables[T].Rows[B].size(); ++R) Out.emplace_back(T, Insert(T, B, R, Guard));
  }
}

std::vector<bool> TRelatedScriptWriter::Write(size_t Records, const TRejectHandler& OnReject) {
  // Each record's statements; a record whose value cannot be written is rejected before any of the
  // batch's statements is.
  std::vector<std::vector<TStatement>> Statements(Records);
  std::vector<bool> Rejected(Records, false);
  for (size_t B = 0; B < Records; ++B) {
    FTable = 0;
    try {
      RecordStatements(B, Statements[B]);
    } catch (const std::exception& E) {
      Rejected[B] = true;
      Statements[B].clear();
      OnReject(B, FTable, E.what());
    }
  }
  if (!FKeyed && !FGenerated) {
    // As the database writer: the batch's rows table by table.
    for (size_t T = 0; T < FTables.Count(); ++T)
      for (size_t B = 0; B < Records; ++B)
        for (const TStatement& S : Statements[B])
          if (S.first == T) FSink(S.second);
  } else {
    for (size_t B = 0; B < Records; ++B)
      for (const TStatement& S : Statements[B]) FSink(S.second);
  }
  return Rejected;
}
