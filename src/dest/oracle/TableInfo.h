#pragma once
// A table's description, as read from the catalog or entered for a new table. Most lists are
// name=value lists keyed by column or index name (lookups ignore letter case); boolean values are
// written "-1" (true) and "0" (false) and read in any usual spelling.
#include <string>

#include "text/Object.h"
#include "text/StringList.h"

class TTableInfo : public TObject {
public:
  std::string Schema;
  std::string TableName;
  //! Column names in column order.
  TStringList Fields;
  //! column = type text, e.g. number(10,2), varchar2(50), date.
  TStringList FieldTypes;
  //! column = "-1" for NOT NULL, "0" otherwise.
  TStringList NotNulls;
  //! column = "-1" for every column of the primary key.
  TStringList PrimaryKeys;
  //! column = boolean text for identity columns.
  TStringList AutoIncrements;
  //! column = default expression as the server returns it.
  TStringList DefaultValues;
  //! index name = its columns joined by ",".
  TStringList IndexFields;
  //! column = "No" for every column; index name = "UNIQUE" or "NON_UNIQUE" for every index.
  TStringList Uniques;

  //! Appends Column to the column list of index IndexName (creating the entry).
  void AddIndexColumn(const std::string& IndexName, const std::string& Column);
};

//! One column while DDL is written.
class TFieldInfo : public TObject {
public:
  std::string FieldName;
  std::string FieldType;
  bool NotNull = false;
  bool IsPrimaryKey = false;
  bool IsAutoIncrement = false;
  std::string DefaultValue;
};

//! Reads a boolean text in any usual spelling: "-1", "1" or any non-zero number, "true", "yes",
//! "y", "t" (any case) are true; everything else is false.
bool BoolTextValue(const std::string& Text);
//! The boolean text of this description: "-1" or "0".
inline const char* BoolText(bool Value) { return Value ? "-1" : "0"; }
