#include "engine/run/RunSummary.h"

#include <fmt/format.h>

#include "engine/run/ConvertStatus.h"
#include "engine/run/Outputer.h"

std::string RunSummaryText(const TConvertStatus& Status) {
  const TWriteOutcome& O = Status.Outcome;
  const long long Converted = Status.ConvertedRows;
  std::string S = RUN_SUMMARY_PREFIX;
  switch (O.Kind) {
    case TWriteOutcome::TKind::Inserts:
      S += fmt::format("inserted {}, updated 0, matched no row 0", Converted);
      break;
    case TWriteOutcome::TKind::Updates:
      S += fmt::format("inserted 0, updated {}, matched no row {}", O.Updated, O.Unmatched);
      break;
    case TWriteOutcome::TKind::Merges:
      S += fmt::format("inserted or updated {}, matched no row 0", Converted);
      break;
    case TWriteOutcome::TKind::Written:
      S += fmt::format("written {}", Converted);
      break;
  }
  S += fmt::format(", rejected {}", Status.FailedRows);
  if (Status.FailedRows > 0 && !Status.BadFileName.empty()) S += " (bad file: " + Status.BadFileName + ")";
  S += fmt::format(", skipped {}", Status.SkippedRows);
  const double Ms = Status.EndTime - Status.StartTime;
  const double Rows = static_cast<double>(Status.ConvertedRows) + Status.FailedRows;
  S += ", elapsed " + ElapsedText(Ms);
  S += fmt::format(", {:.0f} rows/s", Ms > 0 ? Rows * 1000.0 / Ms : 0.0);
  return S;
}
