#pragma once
// A batch outputer that advances a progress monitor by one step per item that did not fail.
#include "engine/run/BatchOutputer.h"
#include "engine/run/GUIProgressMonitor.h"

class TProgressBatchOutputer : public TBatchOutputer {
public:
  //! Binds the monitor's views; UnitWord := ItemWord ("files"), step 1.
  void Bind(TProgressBarView* Bar, TLabelView* StatusLabel, TLabelView* PercentLabel, TLabelView* ErrorLabel,
            const std::string& ItemWord);

  void SetItem(const std::string& ItemName) override;
  void SetItemStatus(const std::string& Word) override;
  void SetItemRows(int Rows) override;
  void SetItemDest(const std::string& Text) override;
  void Start() override;
  void SetItemCount(int Count) override;
  void SetTotalRecords(int Count) override;
  void ShowMessage(const std::string& Text) override;

  TGUIProgressMonitor& Monitor() { return FMonitor; }
  int DoneItems() const { return FDoneItems; }
  int ItemTotal() const { return FItemTotal; }

private:
  void Refresh();

  TGUIProgressMonitor FMonitor;
  std::string FItemName;
  std::string FItemDest;
  int FItemRows = 0;
  int FDoneItems = 0;
  int FItemTotal = 0;
};
