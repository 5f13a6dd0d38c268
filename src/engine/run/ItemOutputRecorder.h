#pragma once
// Keeps what one item of a run reports (output lines, the record loop's status events with the
// counts they carried, the per-item table's updates) so that it can be handed on later, all at once,
// to the run's own outputers. Items that load at once on threads of their own report through one
// recorder each; the run hands each item's report on, on its own thread, when the item has ended,
// so the lines of one item stay together in the log.
#include <string>
#include <vector>

#include "engine/run/BatchOutputer.h"
#include "engine/run/ConvertOutputer.h"

class TItemOutputRecorder : public TConvertOutputer, public TBatchOutputer {
public:
  // The outputer's operations: recorded.
  void Output(const std::string& Text) override;
  void OutputLines(const std::vector<std::string>& Texts) override;
  void OnError(TConvertStatus& Status) override;
  void OnStop(TConvertStatus& Status) override;
  void OnStart(TConvertStatus& Status) override;
  void OnEnd(TConvertStatus& Status) override;
  //! Progress is not recorded: it is over by the time the report is handed on.
  void OnProgress(TConvertStatus& Status) override { (void)Status; }
  void ItemStarted(int Index, int Count, const std::string& Name) override;

  // The per-item table's operations: recorded (the run-wide ones are not for an item).
  void SetItem(const std::string& ItemName) override;
  void SetItemStatus(const std::string& Word) override;
  void SetItemRows(int Rows) override;
  void SetItemDest(const std::string& Text) override;
  void Start() override {}
  void SetItemCount(int Count) override { (void)Count; }
  void SetTotalRecords(int Count) override { (void)Count; }
  void ShowMessage(const std::string& Text) override { (void)Text; }

  //! Hands everything recorded on, in the order it happened, and forgets it. Lines go to Output
  //! (which also logs them), events to Convert (when set), table updates to Batch (when set).
  void Replay(const std::function<void(const std::string&)>& Output, TConvertOutputer* Convert, TBatchOutputer* Batch);
  //! Takes over what Other has recorded, leaving Other empty: an item's report is handed on from
  //! here while Other already records the next item.
  void TakeOver(TItemOutputRecorder& Other);

private:
  enum class TKind { Line, Error, Stop, Start, End, ItemStarted, Item, ItemStatus, ItemRows, ItemDest };
  struct TEntry {
    TEntry(TKind K, std::string T = std::string()) : Kind(K), Text(std::move(T)) {}
    TKind Kind;
    std::string Text;
    int Number = 0;
    int Count = 0;
    TConvertStatus Status;
  };
  void Event(TKind Kind, const TConvertStatus& Status);

  std::vector<TEntry> FEntries;
};
