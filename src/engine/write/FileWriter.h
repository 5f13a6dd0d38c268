#pragma once
// Base of the writers that produce a file: the output column names (also the header), the source
// column names and types, the encoding name, and the file name with its date placeholders.
#include <map>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "engine/write/DataWriter.h"

class TFileWriter : public TDataWriter {
public:
  std::string TableName;
  //! Output column names, in order; also the header line.
  std::vector<std::string> FieldNames;
  //! Source column names, index by index.
  std::vector<std::string> SourceFieldNames;
  //! Source column name -> field type, used to tell numeric columns.
  std::map<std::string, TFieldType> FieldTypes;
  //! "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode" or "Unicode Big Endian".
  std::string Encoding = "UTF-8";

  std::vector<std::string> GetFieldNames() const override { return FieldNames; }
  //! "To File: " + FileName.
  std::string GetDescription() const override { return "To File: " + FFileName; }
  //! Takes the table name, the field list (into FieldNames when still empty, always into
  //! SourceFieldNames) and the name-to-type map (empty names skipped).
  void InitBySourceTableStruct(const TTableStruct& SourceStruct) override;
  //! Keeps the structure's field list as FieldNames.
  virtual void SetSourceFields(const TTableStruct& SourceStruct);

  //! Takes Pattern; when it contains "#", the placeholders "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#",
  //! "#ss#" (any letter case, every occurrence) are replaced with the current local time.
  void SetFileName(const std::string& Pattern);
  const std::string& FileNamePattern() const { return FFileNamePattern; }
  const std::string& FileName() const { return FFileName; }

  //! Pattern with the placeholders replaced from the local time T (seconds since the epoch).
  static std::string ExpandDatePlaceholders(const std::string& Pattern, long long T);

protected:
  std::string FFileNamePattern;
  std::string FFileName;
};
