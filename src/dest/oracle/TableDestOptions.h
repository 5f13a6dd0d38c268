#pragma once
// Destination options of a database table: schema, table, load type, update key, SQL script
// output, and the field map. They build the destination table structure from the table and the
// field map and choose the writer of a run: the table writer, or the SQL script writer when
// SaveToSql names a file.
#include <memory>
#include <string>

#include "dest/oracle/DestOptions.h"
#include "engine/model/DataConvertModel.h"
#include "typing/LoadType.h"

class TConnection;
class TDBObjectFactory;
class TDBTableStruct;
class TLoadHistoryRecorder;
class TTableDateFormatMatcher;
class TSqlWriter;


class TDestSchemaOptions : public TDataConvertModel {
public:
  //! Starts with the dictionary's current schema when a destination connection is there.
  TDestSchemaOptions();
  std::string ClassName() const override { return "TDestSchemaOptions"; }
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! "DestSchema", falling back to "Schema" when empty.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

  std::string Schema;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TDestSchemaOptions>>& Keys();
};

class TDestTableOptions : public TDataConvertModel {
public:
  std::string ClassName() const override { return "TDestTableOptions"; }
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

  std::string Schema;
  std::string Table;
  TLoadType LoadType = TLoadType::Append;
  std::string UpdateKey;
  bool SaveToSql = false;
  std::string SaveToSqlFile;
  std::string SqlToSqlEncoding;
  //! The load history (LoadHistory=1): files whose content is loaded already are skipped.
  bool LoadHistory = false;
  //! HistoryTable=: "TABLE" or "SCHEMA.TABLE" as written; empty: DEFAULT_HISTORY_TABLE in the
  //! destination schema.
  std::string HistoryTable;
  //! Reload=1: a file is loaded again even when the history says its content was loaded.
  bool Reload = false;
  //! The session file these options were read from (kept in the history), empty when none.
  std::string SessionFile;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TDestTableOptions>>& Keys();
};

class TTableDestOptions : public TDestOptions {
public:
  static constexpr const char* QUALIFIED_NAME = "UTableDestOptions.TTableDestOptions";

  //! Uses the destination side's object factories published by the application object.
  TTableDestOptions();
  ~TTableDestOptions() override;
  std::string ClassName() const override { return "TTableDestOptions"; }

  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  //! Rebuilds the table structure from the table (needs the destination connection).
  void AfterLoad() override;
  std::string GetDescription() const override;
  void CreateWriters() override;
  void FreeWriters() override;
  void SelectWriter() override;
  bool NeedConvert() const override;
  std::string GetDestDescription() const override;
  std::string GetDestName() const override;
  void InitFieldsFromTable() override;
  //! Empty for Append and Replace into a table; why not for Update, Upsert and script output.
  std::string ParallelRefusal() const override;
  void UseOwnConnection() override;
  //! With LoadHistory=1 (and rows going to the table, not to an SQL file): the recorder of the
  //! history, made on first use with the history settings of that moment.
  TItemHistory* ItemHistory() override;

  TDestSchemaOptions& SchemaOptions() { return *FSchemaOptions; }
  TDestTableOptions& TableOptions() { return *FTableOptions; }
  TDBTableStruct& TableStruct() { return *FTableStruct; }
  TDataWriter* DBWriter() const { return FDBWriter.get(); }
  TSqlWriter* SqlWriter() const { return FSqlWriter.get(); }

  //! The field map text: name*type*format*nullif entries joined by "|".
  std::string FieldMapText() const;
  //! Reads a field map text written with "*", "," or "#" between the parts; raises
  //! "TTableDestOptions.LoadFromFile, Parse Fields Error." for an entry of fewer than three parts.
  void ParseFieldMapText(const std::string& Text);

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TTableDestOptions>>& Keys();
  std::unique_ptr<TDestSchemaOptions> FSchemaOptions;
  std::unique_ptr<TDestTableOptions> FTableOptions;
  std::unique_ptr<TDBTableStruct> FTableStruct;
  std::unique_ptr<TTableDateFormatMatcher> FMatcher;
  //! The writer's own connection (UseOwnConnection); declared before the writer so that it closes
  //! after the writer is gone.
  std::unique_ptr<TConnection> FOwnConnection;
  std::unique_ptr<TDataWriter> FDBWriter;
  std::unique_ptr<TSqlWriter> FSqlWriter;
  //! After FDBWriter: its connection may be the one the recorder writes through.
  std::unique_ptr<TLoadHistoryRecorder> FHistory;
  //! The settings FHistory was made with.
  std::string FHistoryKey;
  TDBObjectFactory* FObjectFactory = nullptr;
};
