#pragma once
// Writes the statements that would load the rows into a SQL script instead of running them: one
// insert, update or MERGE per source row with the row's values as literals, each ending in ";".
// No database is touched.
#include <memory>
#include <string>
#include <vector>

#include "engine/write/FlatFileWriter.h"

class TSqlCreator;
class TTableStruct;
class TValueBinder;

class TSqlWriter : public TFlatFileWriter {
public:
  TSqlWriter();
  ~TSqlWriter() override;
  std::string ClassName() const override { return "TSqlWriter"; }

  std::vector<std::string> GetFieldNames() const override { return FDestFieldNames; }
  //! Opens the file; for Replace writes the delete statement; builds the statement template.
  void BeforeWork() override;
  void BeginRecord() override;
  void SetValue(int Index, const std::string& Value) override;
  void Write() override;
  bool NeedInitBySourceTableStruct() const override { return true; }
  //! The file writer's step, then the numeric fields come from the source's field types.
  void InitBySourceTableStruct(const TTableStruct& SourceStruct) override;
  bool NeedReadSourceSample() const override { return true; }
  //! Date formats are detected from the samples; the columns that got one are the date fields.
  void ReadSourceSample(const TSampleRows& Samples) override;

  //! Hands the structure (not owned) to the builder and copies its destination field list.
  void SetTableStruct(TTableStruct* Struct);
  //! The "SqlToSqlEncoding" setting, names compared without regard to case: "ANSI" gives the
  //! locale's character set; "UTF-8 + BOM" UTF-8 with its mark; another name containing "UTF-8"
  //! UTF-8; "Unicode Big Endian" UTF-16 big-endian with its mark; anything else, the empty name
  //! included, UTF-16 little-endian with its mark.
  void SetScriptEncoding(const std::string& Name);
  TSqlCreator& SqlCreator() const { return *FSqlCreator; }

  //! A script written statement by statement by its caller (related tables): opens the file as
  //! BeforeWork does, without a statement of its own; AfterWork closes it.
  void OpenScript();
  //! Writes Statement followed by ";" and CR LF.
  void WriteStatement(const std::string& Statement);

private:
  std::unique_ptr<TSqlCreator> FSqlCreator;
  //! The literals of the values, for the builder's statement of this run (made by BeforeWork).
  std::unique_ptr<TValueBinder> FBinder;
  std::vector<std::string> FDestFieldNames;
  std::string FTemplate;
  std::string FStatement;
};
