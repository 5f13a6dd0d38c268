#pragma once
// The Oracle table writer: array batches for Append and Replace, one row at a time for Update,
// Upsert and any load with a binary large-object column; BFILE columns are refused.
#include "dest/oracle/UniDBWriter.h"

class TOracleWriter : public TUniDBWriter {
public:
  static constexpr const char* QUALIFIED_NAME = "UOracleWriter.TOracleWriter";
  std::string ClassName() const override { return "TOracleWriter"; }

  void ChooseWriteStrategy() override;
  //! Raises "BFILE is not supported now." when a mapped column is of type BFILE.
  void ValidateFields() override;
};
