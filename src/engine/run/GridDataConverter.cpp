#include "engine/run/GridDataConverter.h"

#include <algorithm>

#include "engine/read/DataReader.h"
#include "engine/run/RowPipeline.h"
#include "engine/session/ConvertItem.h"
#include "engine/write/BadFileCreator.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

void Debug(const char* Text) { TLog::Global().Debug(Text); }

}  // namespace

TGridDataConverter::TGridDataConverter() = default;
TGridDataConverter::~TGridDataConverter() = default;

void TGridDataConverter::Init() {
  StopPipeline();
  FPipelined = false;
  if (!FConvertItem) throw Exception("TGridDataConverter.Init: no convert item");
  FDataReader = nullptr;
  FDataWriter = nullptr;
  FBadFileCreator = nullptr;
  FColumnCount = 0;
  FBadFileFailed = false;
  FKeptRows = 0;
  FHistoryClaim = TItemClaim();
  Debug("TGridDataConverter.Init ConvertItem.Prepare");
  FConvertItem->Prepare();
  Debug("TGridDataConverter.Init DataReader");
  FDataReader = FConvertItem->DataReader();
  Debug("TGridDataConverter.Init DataWriter");
  FDataWriter = FConvertItem->DataWriter();
  Debug("TGridDataConverter.Init BadFileCreator");
  FBadFileCreator = &FConvertItem->BadFileCreator();
  ErrorsToAllow = FConvertItem->ErrorsToAllow();
  FStatus.SourceText = FDataReader->Description();
  FStatus.DestText = FDataWriter->GetDescription();
  TLog::Global().Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  Debug("TGridDataConverter.Init DataReader.Open");
  // A load that can keep its rows uncommitted lets the source be checked behind the reading.
  FDataReader->SetDeferredCheck(FDataWriter->CanHoldCommits());
  FDataReader->Open();
  Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FConvertItem->DoAfterDataReaderOpen();
  // The item has passed its checks and nothing is written yet: its file is claimed in the load
  // history, which may skip it.
  FHistoryClaim = FConvertItem->ClaimInHistory();
  Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  FBadFileCreator->StartCreate();
  FColumnCount = FDataReader->ColumnCount();
}

bool TGridDataConverter::SkipConvert() {
  if (FHistoryClaim.Action == TItemClaim::TAction::Skip) return true;
  return FDataReader->RowCount() == 0 && TAppSettings::NotCreateEmptyExportFile();
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  FPendingRows.clear();
  try {
    if (FConvertItem->StartsWriter() && FDataWriter->EmptiesDestination()) {
      // Emptying the destination for a source that holds nothing of what the load looks for would
      // lose its rows for nothing.
      const std::string Reason = FDataReader->NoRowsReason();
      if (!Reason.empty())
        throw Exception(Reason + " The load would empty the destination (" + FDataWriter->GetDescription() +
                        ") and write nothing: nothing was changed.");
      // A Stop that came while the item was prepared (the source surveyed) leaves the destination as
      // it was: a stop the handler holds is handed on first.
      if (PumpsMessages) ProcessPendingMessages();
      if (FStopped || (FRunStop && FRunStop->load()) || BreakScopeStopRequested())
        throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
    }
    if (FConvertItem->StartsWriter()) {
      Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FDataWriter->BeforeWork();
      FConvertItem->WriterStarted = true;
    }
    FHolding = false;
    if (FDataReader->CheckPending()) {
      // The rest of the source is still being checked: rows written before its verdict stay
      // uncommitted, so that a source found unreadable further on changes nothing.
      FHolding = FDataWriter->HoldCommits();
      if (FHolding) Debug("TGridDataConverter.StartConvert DataWriter.HoldCommits");
    }
    if (!FHolding) FDataReader->AwaitCheck();
    Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    if (!FDataReader->RowCountUnknown() && FDataReader->RowCount() > 0) FDataReader->GotoIndex(1);
    StartPipeline();
    Debug("TGridDataConverter.StartConvert Done");
  } catch (const EStoppedUnchanged& E) {
    // The writer did not start (a writer whose emptying was broken took back what it began).
    StopUnchanged(E.what());
  } catch (const std::exception& E) {
    ReportError(E.what());
    throw Exception(E.what());
  }
}

void TGridDataConverter::StartPipeline() {
  FPipelined = false;
  if (!FDataWriter->IsBatchMode() || !FDataWriter->CanConvertAhead()) return;
  FPipelineIndex = FDataReader->RowIndex();
  FPipelinePosition = FDataReader->PositionText();
  if (!FPipelineRows) FPipelineRows = std::make_unique<TPipelineRows>();
  FPipeline = std::make_unique<TRowPipeline>(*FDataReader, *FDataWriter, FColumnCount, FStatus.TotalRows,
                                             FDataReader->RowCountUnknown(), FPipelineRows.get());
  FPipelined = true;
}

void TGridDataConverter::StopPipeline() { FPipeline.reset(); }

std::string TGridDataConverter::PositionText() const {
  return FPipelined ? FPipelinePosition : FDataReader->PositionText();
}

bool TGridDataConverter::HasNext() {
  if (FHolding && !FDataReader->CheckPending()) SettleCheck();
  if (!FPipelined) return FDataReader->HasNext();
  if (!FPipeline) return false;
  TRowPipeline::TRow& R = FPipeline->Current();
  if (R.Kind == TRowPipeline::TRow::TKind::Fatal) {
    try {
      std::rethrow_exception(R.Error);
    } catch (const ESourceChanged& E) {
      SourceChanged(E);
      return false;
    } catch (...) {
    }
    // A reading pass that fails may have met text the check rejects: its verdict comes first.
    SettleCheck();
    std::rethrow_exception(R.Error);
  }
  FPipelineIndex = R.RowIndex;
  if (R.Kind == TRowPipeline::TRow::TKind::End) return false;
  FPipelinePosition = R.Position;
  return true;
}

void TGridDataConverter::Next() {
  if (FPipelined) {
    if (!FPipeline) return;
    TRowPipeline::TRow& R = FPipeline->Current();
    FPipelineIndex = R.IndexAfterNext;
    if (R.NextFailed) {
      FPipelinePosition = R.NextPosition;
      const std::string Message = R.NextMessage;
      FPipeline->Pop();
      HandleReadError(Message);
      return;
    }
    FPipeline->Pop();
    return;
  }
  try {
    FDataReader->Next();
  } catch (const ESourceChanged& E) {
    SourceChanged(E);
  } catch (const std::exception& E) {
    HandleReadError(E.what());
  }
}

void TGridDataConverter::SourceChanged(const ESourceChanged& E) {
  if (FHolding) {
    // Nothing of a source that changed under the load is kept uncommitted: the rows held are taken
    // back as for a source the check finds unreadable (whose verdict, if it has one, is raised).
    try {
      FDataReader->AwaitCheck();
    } catch (...) {
      TakeBackHeld();
      throw;
    }
    TakeBackHeld();
    throw ESourceChanged(std::string(E.what()) + "; the rows written from it were taken back.");
  }
  // The rows before the change were read from the file as it was checked and stay loaded (and
  // counted); no row after it is written.
  Abort(std::string(E.what()) + "; the rows after row " + std::to_string(std::max(CurrentIndex() - 1, 0)) +
        " were not loaded.");
}

bool TGridDataConverter::RowCountUnknown() { return FDataReader->RowCountUnknown(); }

void TGridDataConverter::CalcTotalRows() {
  FStatus.TotalRows = FDataReader->RowCount();
  TLog::Global().Debug("CalcTotalRows: " + std::to_string(FStatus.TotalRows));
}

int TGridDataConverter::CurrentIndex() { return FPipelined ? FPipelineIndex : FDataReader->RowIndex(); }

std::string TGridDataConverter::ReadValue(int Index, bool& Failed) {
  try {
    return FDataReader->FilteredValue(Index);  // built in place in the caller's variable
  } catch (const std::exception& E) {
    TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(Index) + ")");
    HandleReadError(E.what());
    Failed = true;
    return std::string();
  }
}

void TGridDataConverter::ConvertOneRecord() {
  if (FPipelined) {
    ConvertPipelinedRecord();
    return;
  }
  TDataWriter& Writer = *FDataWriter;
  Writer.BeginRecord();
  for (int I = 0; I < FColumnCount; ++I) {
    bool Failed = false;
    const std::string Value = ReadValue(I, Failed);
    if (Failed) return;
    try {
      Writer.SetValue(I, Value);
    } catch (const std::exception& E) {
      TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(I) + ")");
      HandleSetValueError(I, Value, E.what(), [this] { FBadFileCreator->WriteRecord(); });
      return;
    }
  }
  WriteRecord([&] { Writer.Write(); });
}

void TGridDataConverter::ConvertPipelinedRecord() {
  if (!FPipeline) return;
  TRowPipeline::TRow& R = FPipeline->Current();
  using TKind = TRowPipeline::TRow::TKind;
  switch (R.Kind) {
    case TKind::ReadError:
      TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(R.Column) + ")");
      HandleReadError(R.Message);
      return;
    case TKind::ConvertError:
      TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(R.Column) + ")");
      HandleSetValueError(R.Column, R.Value, R.Message,
                          [&] { FBadFileCreator->WriteReadRecord(R.RawValues, R.RawValuesFailure); });
      return;
    case TKind::Row: break;
    default: return;  // the end of the rows never reaches here: HasNext or the stop test ended the loop
  }
  WriteRecord([&] { FDataWriter->WritePrepared(*R.Prepared); });
}

void TGridDataConverter::WriteRecord(const std::function<void()>& Write) {
  try {
    Write();
  } catch (const EDestinationLost& E) {
    HandleDestinationLost(E, true);
    return;
  } catch (const EWriteCancelled& E) {
    HandleWriteCancelled(E, true);
    return;
  } catch (const std::exception& E) {
    if (FStatus.FailedRows < MAX_DETAILED_WRITE_ERRORS)
      TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + PositionText() + ": " + E.what());
    else if (FStatus.FailedRows == MAX_DETAILED_WRITE_ERRORS)
      TLog::Global().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    HandleWriteError(E.what());
    return;
  }
  NotePending(FDataWriter->PendingRows());
}

void TGridDataConverter::NotePending(int Pending) {
  if (Pending <= 0) {
    FPendingRows.clear();
    return;
  }
  FPendingRows.push_back(CurrentIndex());
  while (static_cast<int>(FPendingRows.size()) > Pending) FPendingRows.pop_front();
}

void TGridDataConverter::HandleDestinationLost(const EDestinationLost& E, bool InWrite) {
  // Rows held uncommitted are all lost with the connection.
  const bool Held = FHolding;
  if (Held) TakeBackHeld();
  // Rows the server refused before the connection went are rejected as usual.
  if (FDataWriter->IsBatchMode() && FDataWriter->GetErrorCount() > 0) HandleWriteError(E.what());
  const int Pending = static_cast<int>(FPendingRows.size());
  const int Lost = Held ? Pending : std::min(E.LostRows(), Pending);
  const int LostCount = Lost + (InWrite ? 1 : 0);
  int First = 0, Last = 0;
  if (Lost > 0) First = FPendingRows[FPendingRows.size() - Lost];
  if (InWrite) {
    Last = CurrentIndex();
    if (Lost == 0) First = Last;
  } else if (Lost > 0) {
    Last = FPendingRows.back();
  }
  FPendingRows.clear();
  FStatus.FailedRows += LostCount;
  std::string Text = "The connection to the database was lost: ";
  if (LostCount > 0)
    Text += "rows " + std::to_string(First) + ".." + std::to_string(Last) +
            " were not committed and are not in the table (rows of that range that were rejected are in the "
            "bad file)";
  else
    Text += "every row written so far was committed";
  if (InWrite) Text += "; the rows after row " + std::to_string(Last) + " were not loaded";
  Abort(Text + ". " + E.what());
}

void TGridDataConverter::HandleWriteCancelled(const EWriteCancelled& E, bool InWrite) {
  const int Cancelled = E.CancelledRows() + (InWrite ? 1 : 0);
  FCancelledRows += Cancelled;
  FPendingRows.clear();
  Stop();
  TLog::Global().Info("Stopped during a write: its " + std::to_string(Cancelled) +
                      " row(s) were not written and are not counted. " + E.what());
}

void TGridDataConverter::SettleCheck() {
  if (!FHolding) return;
  try {
    FDataReader->AwaitCheck();
  } catch (...) {
    TakeBackHeld();
    throw;
  }
  try {
    FDataWriter->ReleaseCommits(true);
  } catch (const std::exception& E) {
    HandleDestinationLost(EDestinationLost(E.what(), 0), false);
  }
  FHolding = false;
}

void TGridDataConverter::TakeBackHeld() {
  FHolding = false;
  try {
    FDataWriter->ReleaseCommits(false);
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("Taking back the rows written: ") + E.what());
  }
}

void TGridDataConverter::HandleReadError(const std::string& Message) {
  // Rejected rows reach the bad-record file only from a source that has been checked.
  SettleCheck();
  ++FStatus.FailedRows;
  ReportError("Read Data Error, at: " + PositionText(), Message);
}

void TGridDataConverter::HandleSetValueError(int Index, const std::string& Value, const std::string& Message,
                                             const std::function<void()>& KeepRecord) {
  SettleCheck();
  ++FStatus.FailedRows;
  std::string Text = "Set Value Error, at " + PositionText() + ", Col: " + std::to_string(Index) + " [" +
                     TextUtil::MessageValue(FDataReader->ColumnName(Index)) + "]" +
                     ", Value: " + TextUtil::MessageValue(Value);
  KeepRejected(KeepRecord, 1);
  ReportError(Text, Message);
}

void TGridDataConverter::HandleWriteError(const std::string& Message) {
  SettleCheck();
  if (FDataWriter->IsBatchMode()) {
    FStatus.FailedRows += FDataWriter->GetErrorCount();
    // The rows are kept before they are reported: a log that cannot take the report must not cost them.
    const std::vector<std::vector<std::string>>& Rows = FDataWriter->GetErrorRows();
    size_t Kept = 0;
    if (Rows.empty())
      KeepRejected([&] { FBadFileCreator->AppendText(FDataWriter->GetErrorRowsText()); },
                   FDataWriter->GetErrorCount(), FDataWriter->GetErrorCount());
    else
      for (const std::vector<std::string>& Row : Rows) {
        if (!KeepRejected([&] { FBadFileCreator->WriteValues(Row); }, static_cast<int>(Rows.size() - Kept))) break;
        ++Kept;
      }
    const bool First = FStatus.FirstErrorMessage.empty();
    ReportError(FDataWriter->GetErrorMessages(), Message);
    // A batch's failed rows are named by the writer's messages; where the loop stands is past them.
    if (First) FStatus.FirstErrorIndex = 0;
    return;
  }
  ++FStatus.FailedRows;
  std::string Text = "Write Data Error, at: " + PositionText() + "\r\n";
  for (int I = 0; I < FColumnCount; ++I) {
    std::string V;
    try {
      V = TextUtil::Trim(FDataReader->Value(I));
    } catch (const std::exception&) {
      V.clear();
    }
    Text += "Col: " + std::to_string(I) + "  Value: " + TextUtil::MessageValue(V) +
            "  Length: " + std::to_string(TextUtil::Utf8Length(V)) + "\r\n";
  }
  KeepRejected([this] { FBadFileCreator->WriteRecord(); }, 1);
  ReportError(Text, Message);
}

bool TGridDataConverter::KeepRejected(const std::function<void()>& Write, int Rows, int Keeps) {
  if (FBadFileFailed) return false;
  try {
    Write();
    FKeptRows += Keeps;
    return true;
  } catch (const EBadFileError& E) {
    FBadFileFailed = true;
    // A batch's rows are named by the writer's error list; a single row by its position.
    const std::string Which = FDataWriter->IsBatchMode() ? std::to_string(Rows) + " rejected row" + (Rows == 1 ? "" : "s")
                                                         : "The rejected row at" + PositionText();
    AbortOrAdd(std::string(E.what()) + ". " + Which + (Rows == 1 ? " is" : " are") +
               " not in the bad file; the run stops here.");
    return false;
  }
}


void TGridDataConverter::AfterAllRecords() {
  // Rows read ahead of where the loop ended are dropped unwritten, as if they had not been read.
  StopPipeline();
  if (!FStopped && !IsAborted()) {
    // The rows hold for the file only while it is the one opened: one changed while the item ran,
    // however well-formed, is not taken as loaded (the rows read ahead may have reached its end
    // before it changed).
    try {
      FDataReader->CheckUnchanged();
    } catch (const ESourceChanged& E) {
      SourceChanged(E);
    }
  }
  if (!FDataWriter->IsBatchMode()) return;
  try {
    FDataWriter->Flush();
    if (!FHolding) FPendingRows.clear();
  } catch (const EDestinationLost& E) {
    HandleDestinationLost(E, false);
  } catch (const EWriteCancelled& E) {
    HandleWriteCancelled(E, false);
  } catch (const std::exception& E) {
    FPendingRows.clear();
    HandleWriteError(E.what());
  }
  SettleCheck();
  // Also after a failed flush, so the rows it rejected are not counted as converted.
  ReportProgress(true);
}

bool TGridDataConverter::EndsWriter() const {
  const TDestOptionsBase* Dest = FConvertItem->DestOptions;
  return !Dest || !Dest->IsNTo1 || Dest->IsLastItem;
}

void TGridDataConverter::EndConvert() {
  if (FUnchanged) {
    // Stopped before the writer started: there is nothing to end, nothing was written.
    TIterativeConverter::EndConvert();
    return;
  }
  try {
    try {
      if (EndsWriter()) {
        Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
        FConvertItem->WriterStarted = false;
        FDataWriter->AfterWork();
        FStatus.ResultNote = FDataWriter->GetResultNote();
        FStatus.Outcome = FDataWriter->GetWriteOutcome();
      } else {
        // The next item goes on with this load: this item's rows are made durable before it is
        // reported, so a failure later in the set cannot take them back.
        FDataWriter->Checkpoint();
        FStatus.Outcome = FDataWriter->GetWriteOutcome();
      }
      FPendingRows.clear();
    } catch (const EDestinationLost& E) {
      HandleDestinationLost(E, false);
    }
    Debug("TGridDataConverter.EndConvert Done");
    if (FBadFileCreator->HasContent()) {
      FStatus.BadFileName = FBadFileCreator->BadFileName();
      ReportError("Please see the Bad File: " + FBadFileCreator->BadFileName() + ".");
    }
    const TConvertRowsSelectOptions* Rows = FConvertItem->ConvertRowsSelectOptions;
    if (Rows && Rows->IsPart()) FStatus.SkippedRows = Rows->SkipRows;
  } catch (const std::exception& E) {
    ReportError(E.what());
    return;
  }
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Finish() {
  // The reading thread is done with the reader before it closes.
  StopPipeline();
  if (FHolding) {
    // The loop ended on an error: the rows written stay as they would have without the hold, unless
    // the source itself turns out unreadable.
    try {
      SettleCheck();
    } catch (const std::exception& E) {
      TLog::Global().Error(E.what());
    }
  }
  std::string Failure;
  if (FBadFileCreator) {
    try {
      FBadFileCreator->Finish();
    } catch (const EBadFileError& E) {
      Failure = E.what();
    }
  }
  if (FDataReader) FDataReader->Close();
  if (!FOutputFailure.empty() && FAbortMessage.rfind(FOutputFailure, 0) == 0) {
    // Say what the log could not take and where the rows it would have named are.
    std::string Text = FOutputFailure + ". The log lacks this item's report from record index " +
                       std::to_string(FOutputFailureIndex) + " on";
    if (FKeptRows > 0 && FBadFileCreator)
      Text += "; the " + std::to_string(FKeptRows) + " rejected row" + (FKeptRows == 1 ? " is" : "s are") +
              " in the bad file \"" + FBadFileCreator->BadFileName() + "\"";
    FAbortMessage = Text + "; the run stops here." + FAbortMessage.substr(FOutputFailure.size() + sizeof("; the run stops here.") - 1);
    TLog::Global().Error(FAbortMessage);
  }
  if (!Failure.empty()) AbortOrAdd(Failure + ". The rejected rows of this item may be incomplete in it; the run stops here.");
}

void TGridDataConverter::EndStartedWriter() {
  if (!FConvertItem || !FConvertItem->WriterStarted) return;
  FConvertItem->WriterStarted = false;
  TDataWriter* Writer = FConvertItem->DataWriter();
  if (!Writer) return;
  try {
    TLog::Global().Debug("TGridDataConverter.EndStartedWriter DataWriter.AfterWork");
    Writer->AfterWork();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("In TGridDataConverter.EndStartedWriter, ") + E.what());
  }
}
