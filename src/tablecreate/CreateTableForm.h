#pragma once
// The content of the create-table dialog without its widgets: the schema, the table name, the
// column rows and the index rows, the proposal of rows from detected types, the whole-table type
// choice, the checks before creating (with the row and cell to point at) and the table description
// built from the rows. The GUI dialog shows and edits this model.
#include <string>
#include <vector>

#include "dest/oracle/TableInfo.h"
#include "text/StringList.h"

class TTableCreator;

//! The "Field Type " choice that restores each row's detected type.
inline constexpr const char* FIELD_TYPE_MODE_AUTO = "Auto Detect";

struct TCreateTableColumnRow {
  std::string FieldName;
  std::string DataType;
  std::string DefaultValue;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
};

struct TCreateTableIndexRow {
  std::string IndexName;
  //! Column names separated by ",".
  std::string Columns;
  //! "UNIQUE" or "NON_UNIQUE".
  std::string IndexType = "NON_UNIQUE";
};

//! Where a failed check points: the table name, a cell of the column grid or of the index grid.
enum class TCreateTableCheckPlace { cpNone, cpTableName, cpColumns, cpIndexes };

struct TCreateTableCheck {
  //! Empty when every check passed.
  std::string Message;
  TCreateTableCheckPlace Place = TCreateTableCheckPlace::cpNone;
  //! 0-based row and grid column of the offending cell (-1 when the whole grid is meant).
  int Row = -1;
  int Column = -1;
  bool Ok() const { return Message.empty(); }
};

class TCreateTableForm {
public:
  // Grid columns of the column grid and the index grid, in display order.
  static constexpr int COL_FIELD_NAME = 0, COL_DATA_TYPE = 1, COL_DEFAULT = 2, COL_NOT_NULL = 3, COL_PK = 4,
                       COL_AUTO_INC = 5;
  static constexpr int COL_INDEX_NAME = 0, COL_INDEX_COLUMNS = 1, COL_INDEX_TYPE = 2;

  //! The creator gives the naming rules, the default type and the key-type restrictions; not owned.
  explicit TCreateTableForm(TTableCreator* Creator) : FCreator(Creator) {}

  std::string Schema;
  std::string TableName;
  std::vector<TCreateTableColumnRow> Columns;
  std::vector<TCreateTableIndexRow> Indexes;

  //! "Auto Detect" followed by the creator's whole-table type choices.
  TStringList FieldTypeModes() const;
  //! One row per name=type pair: the name normalised and made unique, an empty type replaced by
  //! the default type; the type is remembered as the row's detected type.
  void SetFieldTypes(const TStringList& NameTypes);
  //! The rows of an existing table's description.
  void LoadTableInfo(const TTableInfo& Info);
  //! "Auto Detect" restores every row's detected type; any other choice sets that type on every row.
  void SetFieldTypeMode(const std::string& Mode);
  //! Unticking "Not Null" also unticks "Primary Key" and "Auto Increament" of the row.
  void SetNotNull(int Row, bool Value);
  void SetTableName(const std::string& Name);

  //! The checks of the dialog's OK, in order; the first failure is answered.
  TCreateTableCheck Check() const;
  //! The description of the table as entered (names, types and defaults trimmed).
  TTableInfo BuildTableInfo() const;

private:
  TTableCreator* FCreator;
  TStringList FDetectedTypes;  // field name = detected type
};
