#include "engine/session/ConvertItem.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/read/DataReader.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

void Step(const char* Text) { TLog::Global().Debug(Text); }

//! How many source columns without a field the column-count error names.
constexpr int LISTED_COLUMNS = 5;

}  // namespace

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

bool TConvertItem::StartsWriter() const {
  return DestOptions && (!DestOptions->IsNTo1 || DestOptions->IsFirstItem || !WriterStarted);
}

int TConvertItem::ErrorsToAllow() const { return ConvertMiscOptions ? ConvertMiscOptions->ErrorsToAllow : 0; }

void TConvertItem::Prepare() {
  if (!SourceOptions || !DestOptions) throw Exception("TConvertItem.Prepare: the item has no source or destination");
  // A load history knows the file by the digest of its bytes, taken by the reading that checks it.
  if (TDataReader* Origin = SourceOptions->OriginReader()) Origin->SetDigestWanted(DestOptions->ItemHistory() != nullptr);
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
    FRowWindowReader = SourceOptions->NewRowWindowReader(*FDataReader, ConvertRowsSelectOptions->LoadRows, Skip + 1);
    if (!FRowWindowReader)
      throw Exception("ConfigDataReaderWithConvertRowsSelectOptions: the source has no row window reader");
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

TItemClaim TConvertItem::ClaimInHistory() {
  TItemHistory* History = DestOptions ? DestOptions->ItemHistory() : nullptr;
  if (!History) return {};
  // The source's own reader: the wrappers of a row window or a column selection keep no file facts.
  const TDataReader* Origin = SourceOptions ? SourceOptions->OriginReader() : nullptr;
  return History->Claim(Origin ? *Origin : *FDataReader);
}

void TConvertItem::EndInHistory(const TItemEnd& End) {
  if (TItemHistory* History = DestOptions ? DestOptions->ItemHistory() : nullptr) History->Ended(End);
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->Init(*FDataReader);
  const int R = FDataReader->ColumnCount();
  const int W = static_cast<int>(FDataWriter->GetFieldNames().size());
  if (W < R) {
    // The counts alone do not say which columns are too many: the columns that have no field of
    // their name follow, each name shortened (an element name in a file may be of any length).
    const std::vector<std::string> Fields = FDataWriter->GetFieldNames();
    std::string Unmatched;
    int Count = 0;
    for (int I = 0; I < R; ++I) {
      const std::string Name = FDataReader->ColumnName(I);
      if (std::any_of(Fields.begin(), Fields.end(), [&](const std::string& F) { return TextUtil::SameText(F, Name); }))
        continue;
      if (++Count <= LISTED_COLUMNS) Unmatched += (Count > 1 ? ", \"" : "\"") + TextUtil::MessageValue(Name) + "\"";
    }
    if (Count > LISTED_COLUMNS) Unmatched += fmt::format(" and {} more", Count - LISTED_COLUMNS);
    throw Exception(fmt::format("ReadColumnCount: {} > WriteColumnCount: {}, SourceOptions.SelectedColumnCount: {}, "
                                "SourceOptions.OriginColumnCount: {}. ",
                                R, W, SourceOptions->SelectedColumnCount(), SourceOptions->OriginColumnCount()) +
                    fmt::format("The source gives {} columns and the destination takes {} fields", R, W) +
                    (Unmatched.empty() ? std::string() : "; columns without a field of their name: " + Unmatched) +
                    ". Map the columns to fields, or select fewer source columns.");
  }
}
