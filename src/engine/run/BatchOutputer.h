#pragma once
// Per-item reporting for sessions of many items (a table with one row per file, or a second
// progress bar with one step per file). The executor calls, per item: SetItem (source name),
// SetItemStatus (outcome word), SetItemRows (converted rows; skipped for "Failed"), SetItemDest.
#include <string>

class TBatchOutputer {
public:
  virtual ~TBatchOutputer() = default;
  // Virtual operations in their fixed order.
  virtual void SetItem(const std::string& ItemName) = 0;
  virtual void SetItemStatus(const std::string& Word) = 0;
  virtual void SetItemRows(int Rows) = 0;
  virtual void SetItemDest(const std::string& Text) = 0;
  virtual void Start() = 0;
  virtual void SetItemCount(int Count) = 0;
  virtual void SetTotalRecords(int Count) = 0;
  virtual void ShowMessage(const std::string& Text) = 0;
};
