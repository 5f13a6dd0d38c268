#pragma once
// Oracle specifics of the table creator: the column types offered, the large-object types, the
// server's name limit (30 until the server is asked), upper-case names, index names qualified by
// the table, DEFAULT clauses.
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
  //! Names up to the server's limit (128 from Oracle 12.2 on) instead of the old 30.
  void SetServerNameLimit(int Length) override { if (Length > 0) FMaxNameLength = Length; }
  int MaxTableNameLength() override { return FMaxNameLength; }
  int MaxNameLength() override { return FMaxNameLength; }
  std::string AdjustName(const std::string& Name) override;

private:
  //! Until the server is asked: the limit every Oracle server takes.
  static constexpr int MAX_ORACLE_NAME_LENGTH = 30;
  int FMaxNameLength = MAX_ORACLE_NAME_LENGTH;
};
