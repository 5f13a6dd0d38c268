#include "engine/session/ConvertItem.h"

#include <fmt/format.h>

#include "engine/read/DataReader.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"

namespace {

TRowWindowReaderFactory& RowWindowFactory() {
  static TRowWindowReaderFactory F;
  return F;
}

void Step(const char* Text) { TLog::Global().Debug(Text); }

}  // namespace

void SetRowWindowReaderFactory(TRowWindowReaderFactory Factory) { RowWindowFactory() = std::move(Factory); }

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

bool TConvertItem::StartsWriter() const {
  return DestOptions && (!DestOptions->IsNTo1 || DestOptions->IsFirstItem || !WriterStarted);
}

int TConvertItem::ErrorsToAllow() const { return ConvertMiscOptions ? ConvertMiscOptions->ErrorsToAllow : 0; }

void TConvertItem::Prepare() {
  if (!SourceOptions || !DestOptions) throw Exception("TConvertItem.Prepare: the item has no source or destination");
  Step("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();

  Step("SourceOptions.DataReader");
  FRowWindowReader.reset();
  FDataReader = SourceOptions->DataReader();
  if (!FDataReader) throw Exception("SourceOptions.DataReader: the source has no reader");

  if (StartsWriter()) {
    Step("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
    Step("DestOptions.DataWriter");
    FDataWriter = DestOptions->DataWriter();
  } else if (DestOptions->NeedRefreshAfterNTo1First()) {
    Step("SourceOptions.SelectAllColumns");
    SourceOptions->SelectAllColumns();
    Step("DestOptions.RefreshAfterNTo1First");
    DestOptions->RefreshAfterNTo1First(*SourceOptions);
    Step("DestOptions.DataWriter");
    FDataWriter = DestOptions->DataWriter();
  }
  if (!FDataWriter) throw Exception("DestOptions.DataWriter: the destination has no writer");

  Step("ConfigDataReaderWithConvertRowsSelectOptions");
  if (ConvertRowsSelectOptions && ConvertRowsSelectOptions->IsPart()) {
    const int Skip = ConvertRowsSelectOptions->SkipRows;
    const int Total = FDataReader->RowCount();
    if (Total > 0 && Total < Skip + 1)
      throw Exception("Error: Skip rows (" + std::to_string(Skip) + ") >= Total rows (" + std::to_string(Total) + ")");
    if (!RowWindowFactory()) throw Exception("ConfigDataReaderWithConvertRowsSelectOptions: no row window reader is registered");
    FRowWindowReader = RowWindowFactory()(*FDataReader, ConvertRowsSelectOptions->LoadRows, Skip + 1);
    FDataReader = FRowWindowReader.get();
  }

  if (FDataWriter->NeedInitBySourceTableStruct()) {
    Step("FDataWriter.InitBySourceTableStruct");
    FDataWriter->InitBySourceTableStruct(SourceOptions->GetTableStruct());
  }
  const bool DestIsTable = ConvertTypeOptions && ConvertTypeOptions->DestType == "Table";
  if ((MultiItem || DestIsTable) && FDataWriter->NeedReadSourceSample()) {
    Step("FDataWriter.ReadSourceSample");
    FDataWriter->ReadSourceSample(SourceOptions->GetSampleRows());
  }

  TLogger& Log = TLog::Global();
  if (!Log.Wants(TLogLevel::Debug)) return;
  Log.Debug(SourceOptions->GetDescription());
  Log.Debug(DestOptions->GetDescription());
  Log.Debug(FDataReader->Describe());
  Log.Debug(DescribeWriter(*FDataWriter));
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->Init(*FDataReader);
  const int R = FDataReader->ColumnCount();
  const int W = static_cast<int>(FDataWriter->GetFieldNames().size());
  if (W < R) {
    throw Exception(fmt::format("ReadColumnCount: {} > WriteColumnCount: {}, SourceOptions.SelectedColumnCount: {}, "
                                "SourceOptions.OriginColumnCount: {}. ",
                                R, W, SourceOptions->SelectedColumnCount(), SourceOptions->OriginColumnCount()));
  }
}
