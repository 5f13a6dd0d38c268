#pragma once
// Proposes the columns of a new table from a source's column list (name = field-type name such as
// "ftString"): each field type is mapped to a column type of the destination database, then the
// dialect may adjust the proposed types.
#include <string>

#include "text/Object.h"
#include "text/StringList.h"

class TTableCreateHelper : public TObject {
public:
  std::string ClassName() const override { return "TTableCreateHelper"; }

  //! Maps SourceColumns (name=field-type name) to a name=column type list for DestDBType.
  void ProposeColumns(const TStringList& SourceColumns, const std::string& DestDBType);
  //! Proposes plain column names without types (the table creator's default type applies).
  void ProposeNames(const TStringList& Names);

  std::string Schema;
  std::string TableName;
  //! Proposed name=column type list; empty when only names are known.
  TStringList FieldTypes;
  //! Proposed plain names, used when FieldTypes is empty.
  TStringList FieldNames;
};
