/*
 * Bridges the data-writer interface to a destination table structure: SetTableStruct hands one
 * unowned structure to both this writer and its statement builder, and each of the four queries on
 * it falls back to an empty, false or default answer while no structure is set.
 */
#include "dest/oracle/DBWriter.h"

#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/SqlCreator.h"

TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

TDBWriter::~TDBWriter() = default;

std::vector<std::string> TDBWriter::GetFieldNames() const {
  if (!FTableStruct) return {};
  return FTableStruct->FieldNames().Items();
}

std::string TDBWriter::GetDescription() const {
  // Without a structure the description is the bare prefix.
  if (!FTableStruct) return "To Table: ";
  return "To Table: " + FSqlCreator->DBHelper().GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
}

bool TDBWriter::NeedReadSourceSample() const { return FTableStruct && FTableStruct->HasAutoDetectFormat(); }

void TDBWriter::ReadSourceSample(const TSampleRows& Samples) {
  if (FTableStruct) FTableStruct->ReadSourceSample(Samples);
}

void TDBWriter::SetTableStruct(TDBTableStruct* Struct) {
  FTableStruct = Struct;
  FSqlCreator->SetTableStruct(Struct);
}
