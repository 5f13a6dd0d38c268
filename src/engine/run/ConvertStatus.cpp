#include "engine/run/ConvertStatus.h"

#include <chrono>

double TConvertStatus::TickCount() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::Start() {
  ConvertedRows = 0;
  FailedRows = 0;
  StopMessage.clear();
  ErrorMessage.clear();
  ResultNote.clear();
  Outcome = {};
  SkippedRows = 0;
  BadFileName.clear();
  StartTime = TickCount();
  EndTime = StartTime;
  Fire(OnStart);
}

void TConvertStatus::End() {
  EndTime = TickCount();
  Fire(OnEnd);
}

double TConvertStatus::Elapsed() const { return TickCount() - StartTime; }

void TConvertStatus::FixTotal() {
  if (ConvertedRows != TotalRows && FailedRows == 0) TotalRows = ConvertedRows;
}
