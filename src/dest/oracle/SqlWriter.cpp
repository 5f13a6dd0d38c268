#include "dest/oracle/SqlWriter.h"

#include "dest/oracle/SqlCreator.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* Struct) {
  FSqlCreator->SetTableStruct(Struct);
  FDestFieldNames = Struct ? Struct->FieldNames().Items() : std::vector<std::string>();
  FieldNames = FDestFieldNames;
}

void TSqlWriter::SetScriptEncoding(const std::string& Name) {
  if (Name == "ANSI")
    Encoding = "ANSI";
  else if (Name.empty() || Name.find("UTF-8") != std::string::npos)
    Encoding = "UTF-8";
  else
    Encoding = "Unicode";
}

void TSqlWriter::BeforeWork() {
  FSqlCreator->CheckLoadable();
  OpenStream();
  if (LowerCase(FSqlCreator->TableStruct()->LoadType()) == "replace") WriteText(FSqlCreator->GetDeleteSql() + ";\r\n");
  FTemplate = FSqlCreator->GetWriteSql() + ";\r\n";
}

void TSqlWriter::BeginRecord() { FStatement = FTemplate; }

void TSqlWriter::SetValue(int Index, const std::string& Value) {
  FStatement = FSqlCreator->ReplaceParamWithValue(FStatement, Index, Value);
}

void TSqlWriter::Write() { WriteText(FStatement); }

void TSqlWriter::InitBySourceTableStruct(const TTableStruct& SourceStruct) {
  TFlatFileWriter::InitBySourceTableStruct(SourceStruct);
  FSqlCreator->SetNumericFields(SourceStruct.FieldTypes());
}

void TSqlWriter::ReadSourceSample(const TSampleRows& Samples) { FSqlCreator->PrepareDateFieldsFromSample(Samples); }
