#include "engine/run/IterativeConverter.h"

#include "engine/run/BreakableCall.h"

#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/TextUtil.h"
#include "text/Exception.h"

namespace {

std::function<void()>& ProcessMessages() {
  static std::function<void()> H;
  return H;
}

std::function<bool()>& StopPending() {
  static std::function<bool()> P;
  return P;
}

}  // namespace

void SetProcessMessagesHandler(std::function<void()> Handler, std::function<bool()> StopPending) {
  ProcessMessages() = std::move(Handler);
  ::StopPending() = ProcessMessages() ? std::move(StopPending) : nullptr;
}

void ProcessPendingMessages() {
  if (const auto& H = ProcessMessages()) H();
}

TBreakScope LoopBreakScope(std::function<bool()> Stopped, bool PumpsMessages) {
  if (!PumpsMessages || !ProcessMessages()) return TBreakScope(std::move(Stopped), false);
  if (!StopPending()) return TBreakScope(std::move(Stopped), true);
  // The handler only hands on a stop: the watcher asks for it, and the handler runs once a call it
  // broke has ended, so that the stop is handed on before the broken call's error is.
  return TBreakScope([Stopped = std::move(Stopped), Pending = StopPending()] { return Stopped() || Pending(); }, false,
                     [] { ProcessPendingMessages(); });
}

bool TIterativeConverter::Execute() {
  FStep = "";
  FAbortMessage.clear();
  FOutputFailure.clear();
  // A stop of an earlier item is not this one's; the run's own flag still holds.
  FStopped = false;
  FUnchanged = false;
  FStatus.FirstErrorMessage.clear();
  FStatus.FirstErrorIndex = 0;
  try {
    // A Stop also breaks the database call running when it comes, from the checks of the
    // destination in Init on.
    TBreakScope Breakable =
        LoopBreakScope([this] { return FStopped.load() || (FRunStop && FRunStop->load()); }, PumpsMessages);
    bool Prepared = false;
    try {
      Init();
      Prepared = true;
    } catch (const EStoppedUnchanged& E) {
      FStatus.ConvertedRows = 0;
      FStatus.FailedRows = 0;
      FStatus.TotalRows = 0;
      StopUnchanged(E.what());
    }
    if (!Prepared) {
      // Nothing was written: only what Init opened is closed.
    } else if (SkipConvert()) {
      FStatus.ConvertedRows = 0;
      FStatus.FailedRows = 0;
      FStatus.TotalRows = 0;
    } else {
      StartConvert();
      if (!FUnchanged) RunLoop();
      EndConvert();
    }
  } catch (...) {
    try {
      Finish();
    } catch (const std::exception& E) {
      TLog::Global().Error(std::string("Finish after an error: ") + E.what());
    }
    throw;
  }
  Finish();
  return true;
}

void TIterativeConverter::StartConvert() {
  FStopped = false;
  FAbortMessage.clear();
  FLoggedErrors = 0;
  FCancelledRows = 0;
  CalcTotalRows();
  Notify(&TConvertStatus::Start);
}

bool TIterativeConverter::ShouldStop() {
  if (FRunStop && FRunStop->load()) FStopped = true;
  if (FStopped || IsAborted()) return true;
  if (ErrorsToAllow > 0 && FStatus.FailedRows > ErrorsToAllow) {
    FStatus.StopMessage = "Maxinum error count (" + std::to_string(ErrorsToAllow) + ") exceeded. ";
    TLog::Global().Info(FStatus.StopMessage);
    Notify(&TConvertStatus::StopNotice);
    return true;
  }
  // A known total of 0 reads nothing, also through a row window that was never positioned.
  return !RowCountUnknown() && (FStatus.TotalRows < CurrentIndex() || FStatus.TotalRows == 0);
}

void TIterativeConverter::RunLoop() {
  FProcessedCount = 0;
  FStep = "HasNext";
  while (HasNext() && !ShouldStop()) {
    FStep = "ConvertOneRecord";
    ConvertOneRecord();
    FStep = "DoAfterConvertSome";
    ReportProgress(false);
    FStep = "Next";
    Next();
    ++FProcessedCount;
  }
  AfterAllRecords();
}

void TIterativeConverter::StopUnchanged(const std::string& Text) {
  FStopped = true;
  FUnchanged = true;
  FStatus.StopMessage = Text;
  TLog::Global().Info(Text);
  // A stop the handler holds (a signal's) reaches the run now, so that no further item starts.
  if (PumpsMessages) ProcessPendingMessages();
}

void TIterativeConverter::EndConvert() {
  if (!FStopped && !IsAborted()) FStatus.FixTotal();
  Notify(&TConvertStatus::End);
}

void TIterativeConverter::Abort(const std::string& Message) {
  if (IsAborted()) return;
  FAbortMessage = Message.empty() ? std::string("The run was aborted.") : Message;
  TLog::Global().Error(FAbortMessage);
}

void TIterativeConverter::AbortOrAdd(const std::string& Message) {
  if (!IsAborted()) {
    Abort(Message);
    return;
  }
  FAbortMessage += " " + Message;
  TLog::Global().Error(Message);
}

void TIterativeConverter::ReportError(const std::string& Message) {
  const std::string Bounded = TextUtil::MessageValue(Message, MAX_REPORTED_ERROR_BYTES);
  FStatus.ErrorMessage = "On record index " + std::to_string(CurrentIndex()) + ", " + Bounded;
  NoteFirstError();
  Notify(&TConvertStatus::Error);
  TLog::Global().Error(Bounded);
}

void TIterativeConverter::ReportError(const std::string& Text, const std::string& Message) {
  const std::string Bounded = TextUtil::MessageValue(Message, MAX_REPORTED_ERROR_BYTES);
  FStatus.ErrorMessage = TextUtil::MessageValue(Text, MAX_REPORTED_ERROR_BYTES) + "\r\n" + Bounded;
  NoteFirstError();
  Notify(&TConvertStatus::Error);
  if (FLoggedErrors < MAX_LOGGED_ERRORS) {
    TLog::Global().Error(Bounded);
    ++FLoggedErrors;
  }
}

void TIterativeConverter::NoteFirstError() {
  if (!FStatus.FirstErrorMessage.empty()) return;
  FStatus.FirstErrorMessage = FStatus.ErrorMessage;
  FStatus.FirstErrorIndex = CurrentIndex();
}

void TIterativeConverter::ReportProgress(bool AfterLoop) {
  int Converted = CurrentIndex() - FStatus.FailedRows - FCancelledRows - (AfterLoop ? 1 : 0);
  FStatus.ConvertedRows = Converted < 0 ? 0 : Converted;
  Notify(&TConvertStatus::Progress);
  if (PumpsMessages) ProcessPendingMessages();
}

void TIterativeConverter::Notify(void (TConvertStatus::*Event)()) {
  try {
    (FStatus.*Event)();
  } catch (const EInOutError& E) {
    if (!FOutputFailure.empty()) return;
    FOutputFailure = E.what();
    FOutputFailureIndex = CurrentIndex();
    AbortOrAdd(FOutputFailure + (IsAborted() ? "." : "; the run stops here."));
  }
}
