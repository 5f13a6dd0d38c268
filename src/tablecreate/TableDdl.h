#pragma once
// The text of CREATE TABLE as New Table and a proposed related-tables model write it: one column
// definition, one key constraint, the statement around them, and the name of a constraint or an
// index. Column and table names are always quoted (TDBHelper::QuoteName), so no name can change
// what a statement does. The two writers keep the look their users know, each a TDdlLayout.
#include <string>
#include <vector>

class TDBHelper;

//! How a family of statements is laid out.
struct TDdlLayout {
  //! Put before each column and constraint line of CREATE TABLE.
  const char* Indent;
  //! Constraint key words in upper case ("CONSTRAINT ... PRIMARY KEY") rather than lower case.
  bool UpperKeywords;
  //! Before the "(" of a column list, and between its names.
  const char* BeforeList;
  const char* ListSeparator;
  //! NOT NULL as written after the type, blanks included.
  const char* NotNull;
  //! Constraint and index names bare when the server reads them bare (it stores them in upper
  //! case), quoted otherwise; false: always quoted.
  bool BareObjectNames;
};

//! New Table: "\"ID\" number not null ,", "CONSTRAINT pk_T PRIMARY KEY(\"ID\",\"N\")".
extern const TDdlLayout NEW_TABLE_LAYOUT;
//! A proposed model: "  \"ID\" number(18) not null", "constraint \"T_PK\" primary key (\"ID\", \"N\")".
extern const TDdlLayout MODEL_LAYOUT;

struct TColumnDdl {
  std::string Name;
  //! The column type as the user or the proposal gives it ("number(10)"); written trimmed.
  std::string Type;
  //! The DEFAULT clause as the dialect writes it, blanks included ("" for none).
  std::string DefaultClause;
  bool NotNull = false;
  //! The dialect's auto-increment clause ("" for none).
  std::string AutoIncrementClause;
};

enum class TConstraintKind { PrimaryKey, ForeignKey };

struct TConstraintDdl {
  TConstraintKind Kind = TConstraintKind::PrimaryKey;
  std::string Name;
  std::vector<std::string> Columns;
  //! A foreign key: the table it references and that table's key columns.
  std::string RefSchema;
  std::string RefTable;
  std::vector<std::string> RefColumns;
};

//! The quoted name, the type, the default clause, NOT NULL and the auto-increment clause.
std::string ColumnDefinitionText(const TDBHelper& Helper, const TColumnDdl& Column, const TDdlLayout& Layout);
//! "constraint <name> primary key (<columns>)", or "... foreign key (<columns>) references
//! <table> (<columns>)".
std::string ConstraintText(const TDBHelper& Helper, const TConstraintDdl& Constraint, const TDdlLayout& Layout);
//! A constraint's or an index's name as the layout writes it (TDdlLayout::BareObjectNames). A bare
//! name that is a reserved word is quoted in upper case: the name the server would have stored.
std::string ObjectNameText(const TDBHelper& Helper, const std::string& Name, const TDdlLayout& Layout);
//! "create table <FullName> (", the lines (column definitions, then constraints) one per line, each
//! but the last followed by ",", then ")".
std::string CreateTableText(const std::string& FullName, const std::vector<std::string>& Lines,
                            const TDdlLayout& Layout);
