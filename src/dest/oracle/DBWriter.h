#pragma once
// Data writers into database tables. TDBWriter adds the destination table structure and its
// statement builder to the data writer interface.
#include <memory>
#include <string>
#include <vector>

#include "engine/write/DataWriter.h"

class TDBTableStruct;
class TSqlCreator;

class TDBWriter : public TDataWriter {
public:
  TDBWriter();
  ~TDBWriter() override;
  std::string ClassName() const override { return "TDBWriter"; }

  std::vector<std::string> GetFieldNames() const override;
  //! "To Table: " + the full table name.
  std::string GetDescription() const override;
  bool NeedInitBySourceTableStruct() const override { return false; }
  void InitBySourceTableStruct(const TTableStruct&) override {}
  //! True while a destination field's date format is still "auto detect".
  bool NeedReadSourceSample() const override;
  //! Resolves every "auto detect" date format from the sample rows.
  void ReadSourceSample(const TSampleRows& Samples) override;

  //! The structure is not owned; it is handed to the builder.
  void SetTableStruct(TDBTableStruct* Struct);
  TDBTableStruct* TableStruct() const { return FTableStruct; }
  TSqlCreator& SqlCreator() const { return *FSqlCreator; }

protected:
  TDBTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TSqlCreator> FSqlCreator;
};
