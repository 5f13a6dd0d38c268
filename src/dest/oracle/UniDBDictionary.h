#pragma once
// The dictionary of the data-access layer: table and view lists from its metadata component.
#include "dest/oracle/DBDictionary.h"

class TUniDBDictionary : public TDBDictionary {
public:
  std::string ClassName() const override { return "TUniDBDictionary"; }
  //! Metadata kind "Tables" of the schema with TABLE_TYPE "TABLE".
  TStringList GetTables(const std::string& Schema) override;
  //! The same with TABLE_TYPE "VIEW".
  TStringList GetViews(const std::string& Schema) override;

protected:
  TStringList GetTableList(const std::string& Schema, const std::string& TableType);
};
