/*
 * Writes one script statement per source row instead of sending it to a database. BeforeWork
 * builds a statement template with parameters from the SQL builder, BeginRecord copies it, each
 * SetValue swaps one parameter for its literal through the value binder, and Write appends the
 * finished text. SetTableStruct must come before BeforeWork, which reads the load type from the
 * builder's structure.
 */
#include "dest/oracle/SqlWriter.h"

#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* Struct) {
  FSqlCreator->SetTableStruct(Struct);
  // A null structure leaves the field list empty; the inherited FieldNames gets the same copy.
  FDestFieldNames = Struct ? Struct->FieldNames().Items() : std::vector<std::string>();
  FieldNames = FDestFieldNames;
}

void TSqlWriter::SetScriptEncoding(const std::string& Name) {
  // Trims and upper-cases first, so " utf-8 + bom " takes the second branch; that exact name is
  // tested before the wider "UTF-8" search, which would also match it.
  const std::string Upper = UpperCase(Trim(Name));
  if (Upper == "ANSI")
    Encoding = "ANSI";
  else if (Upper == "UTF-8 + BOM")
    Encoding = "UTF-8 + BOM";
  else if (Upper.find("UTF-8") != std::string::npos)
    Encoding = "UTF-8";
  else if (Upper == "UNICODE BIG ENDIAN")
    Encoding = "Unicode Big Endian";
  else
    Encoding = "Unicode";
}

void TSqlWriter::BeforeWork() {
  FSqlCreator->CheckLoadable();
  OpenStream();
  if (FSqlCreator->TableStruct()->LoadType() == TLoadType::Replace) WriteText(FSqlCreator->GetDeleteSql() + ";\r\n");
  FTemplate = FSqlCreator->GetWriteSql() + ";\r\n";
  FBinder = std::make_unique<TValueBinder>(*FSqlCreator);
}

void TSqlWriter::OpenScript() { OpenStream(); }

void TSqlWriter::WriteStatement(const std::string& Statement) { WriteText(Statement + ";\r\n"); }

void TSqlWriter::BeginRecord() { FStatement = FTemplate; }

void TSqlWriter::SetValue(int Index, const std::string& Value) {
  FStatement = FBinder->ReplaceParamWithValue(FStatement, Index, Value);
}

void TSqlWriter::Write() { WriteText(FStatement); }

void TSqlWriter::InitBySourceTableStruct(const TTableStruct& SourceStruct) {
  TFlatFileWriter::InitBySourceTableStruct(SourceStruct);
  FSqlCreator->SetNumericFields(SourceStruct.FieldTypes());
}

void TSqlWriter::ReadSourceSample(const TSampleRows& Samples) { FSqlCreator->PrepareDateFieldsFromSample(Samples); }
