/*
 * Drives a progress monitor from batch events and counts each item whose status word is not
 * "Failed" as done. The bar moves only while the current item has both a name and a destination
 * text. Start clears the counts and restarts the elapsed clock. SetItem clears the previous
 * destination, so refreshes wait for the new item's destination.
 */
#include "engine/run/ProgressBatchOutputer.h"

#include "engine/run/ConvertStatus.h"

namespace {

constexpr int MANY_ITEMS = 1000;

}  // namespace

void TProgressBatchOutputer::Bind(TProgressBarView* Bar, TLabelView* StatusLabel, TLabelView* PercentLabel,
                                  TLabelView* ErrorLabel, const std::string& ItemWord) {
  FMonitor.Bind(Bar, StatusLabel, PercentLabel, ErrorLabel);
  FMonitor.UnitWord = ItemWord;
  FMonitor.SetStep(1);
}

void TProgressBatchOutputer::Start() {
  FMonitor.Reset();
  FMonitor.StartTick = TConvertStatus::TickCount();
  FItemName.clear();
  FItemDest.clear();
  FItemRows = 0;
  FDoneItems = 0;
}

void TProgressBatchOutputer::SetItemCount(int Count) {
  FMonitor.SetMax(Count);
  FItemTotal = Count;
  // Above 1000 items the display step is a hundredth of the count, rounded up; for example, 1500
  // items give a step of 15.
  if (Count > MANY_ITEMS) FMonitor.SetStep((Count + 99) / 100);
}

void TProgressBatchOutputer::SetItem(const std::string& ItemName) {
  FItemName = ItemName;
  FItemDest.clear();
  FItemRows = 0;
}

void TProgressBatchOutputer::SetItemStatus(const std::string& Word) {
  // Every word but "Failed" counts one more done item, even when it repeats for the same item.
  if (Word != "Failed") ++FDoneItems;
  Refresh();
}

void TProgressBatchOutputer::SetItemRows(int Rows) {
  FItemRows = Rows;
  Refresh();
}

void TProgressBatchOutputer::SetItemDest(const std::string& Text) {
  FItemDest = Text;
  Refresh();
}

void TProgressBatchOutputer::Refresh() {
  if (!FItemName.empty() && !FItemDest.empty()) FMonitor.Update(FDoneItems);
}

void TProgressBatchOutputer::SetTotalRecords(int Count) { FMonitor.AppendStatus("Total Records: " + std::to_string(Count)); }

void TProgressBatchOutputer::ShowMessage(const std::string& Text) { FMonitor.SetErrorText(Text); }
