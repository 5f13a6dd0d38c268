#pragma once
// Oracle specifics of the table creator: the column types offered, the large-object types, the
// 30-character name limit, upper-case names, index names qualified by the table, DEFAULT clauses.
#include "tablecreate/TableCreator.h"

class TOracleTableCreator : public TTableCreator {
public:
  //! The registered, unit-qualified class name.
  static constexpr const char* QUALIFIED_NAME = "UOracleTableCreator.TOracleTableCreator";

  TOracleTableCreator();
  std::string ClassName() const override { return "TOracleTableCreator"; }

  std::unique_ptr<TDBHelper> CreateDBHelper() override;
  //! By the column's type: "date" gives sysdate, a timestamp CURRENT_TIMESTAMP, "number(1)" 0 or 1
  //! for false/true, other types a quoted literal.
  std::string GetDefaultClause() override;
  std::string GetAutoIncrementClause() override { return ""; }
  bool KeepIndexNames() override { return false; }
  void FillFieldTypes() override;
  void FillLobTypes() override;
  int MaxTableNameLength() override { return MAX_ORACLE_NAME_LENGTH; }
  int MaxNameLength() override { return MAX_ORACLE_NAME_LENGTH; }
  std::string AdjustName(const std::string& Name) override;

private:
  static constexpr int MAX_ORACLE_NAME_LENGTH = 30;
};
