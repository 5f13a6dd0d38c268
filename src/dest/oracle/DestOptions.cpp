/*
 * Keeps the destination field map as parallel string lists keyed by field name: the names in
 * order, name=format and name=NULLIF pairs, and the marked names. AddField filters formats through
 * the date matcher while AddFieldRaw does not, and PrepareConvert runs AfterLoad before choosing
 * the writer.
 */
#include "dest/oracle/DestOptions.h"

#include "engine/write/DataWriter.h"
#include "typing/DateFormatMatcher.h"

TDestOptions::TDestOptions() = default;
TDestOptions::~TDestOptions() = default;

// Marks and the chosen writer take no part in the comparison; a model of another class never
// equals.
bool TDestOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TDestOptions*>(&Other);
  return O && FFieldNames.Text() == O->FFieldNames.Text() && FFormats.Text() == O->FFormats.Text() &&
         FNullIfs.Text() == O->FNullIfs.Text();
}

void TDestOptions::FreeWriters() { FCurrentWriter = nullptr; }

void TDestOptions::PrepareConvert() {
  AfterLoad();
  SelectWriter();
}

void TDestOptions::AddField(const TDestItemInfo& Info) {
  FFieldNames.Add(Info.FieldName);
  // With no matcher set, every format is dropped here.
  if (!Info.DataFormat.empty() && FMatcher && FMatcher->IsDateColumn(Info.FieldName))
    FFormats.SetValue(Info.FieldName, Info.DataFormat);
  if (!Info.NullIf.empty()) FNullIfs.SetValue(Info.FieldName, Info.NullIf);
  if (Info.Marked) FMarked.Add(Info.FieldName);
}

void TDestOptions::AddFieldRaw(const TDestItemInfo& Info) {
  FFieldNames.Add(Info.FieldName);
  if (!Info.DataFormat.empty()) FFormats.SetValue(Info.FieldName, Info.DataFormat);
  if (!Info.NullIf.empty()) FNullIfs.SetValue(Info.FieldName, Info.NullIf);
  if (Info.Marked) FMarked.Add(Info.FieldName);
}

void TDestOptions::ClearFields() {
  FFieldNames.Clear();
  FFormats.Clear();
  FNullIfs.Clear();
  FMarked.Clear();
}
