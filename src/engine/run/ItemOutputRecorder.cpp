/*
 * Records every outputer call as one entry in FEntries, in call order, so that it can be handed on
 * later. Status events keep a copy of the status, with its event callbacks cleared. Replay walks
 * the entries in order and sends each to the target for its kind, then forgets them all. TakeOver
 * moves another recorder's entries here.
 */
#include "engine/run/ItemOutputRecorder.h"

void TItemOutputRecorder::Output(const std::string& Text) { FEntries.push_back({TKind::Line, Text}); }

void TItemOutputRecorder::OutputLines(const std::vector<std::string>& Texts) {
  // Each text becomes its own Line entry, so Replay hands the texts to Output one at a time.
  for (const std::string& Text : Texts) Output(Text);
}

void TItemOutputRecorder::Event(TKind Kind, const TConvertStatus& Status) {
  TEntry E{Kind, std::string()};
  E.Status = Status;
  // The copy carries the counts and texts only; its events lead nowhere.
  E.Status.OnStart = E.Status.OnEnd = E.Status.OnError = E.Status.OnStop = E.Status.OnProgress = nullptr;
  FEntries.push_back(std::move(E));
}

void TItemOutputRecorder::OnError(TConvertStatus& Status) { Event(TKind::Error, Status); }
void TItemOutputRecorder::OnStop(TConvertStatus& Status) { Event(TKind::Stop, Status); }
void TItemOutputRecorder::OnStart(TConvertStatus& Status) { Event(TKind::Start, Status); }
void TItemOutputRecorder::OnEnd(TConvertStatus& Status) { Event(TKind::End, Status); }

void TItemOutputRecorder::ItemStarted(int Index, int Count, const std::string& Name) {
  TEntry E{TKind::ItemStarted, Name};
  // Number holds the index here and the row count in SetItemRows; Replay reads it according to
  // Kind.
  E.Number = Index;
  E.Count = Count;
  FEntries.push_back(std::move(E));
}

void TItemOutputRecorder::SetItem(const std::string& ItemName) { FEntries.push_back({TKind::Item, ItemName}); }
void TItemOutputRecorder::SetItemStatus(const std::string& Word) { FEntries.push_back({TKind::ItemStatus, Word}); }
void TItemOutputRecorder::SetItemDest(const std::string& Text) { FEntries.push_back({TKind::ItemDest, Text}); }

void TItemOutputRecorder::SetItemRows(int Rows) {
  TEntry E{TKind::ItemRows, std::string()};
  E.Number = Rows;
  FEntries.push_back(std::move(E));
}

void TItemOutputRecorder::Replay(const std::function<void(const std::string&)>& Output, TConvertOutputer* Convert,
                                 TBatchOutputer* Batch) {
  for (TEntry& E : FEntries) {
    switch (E.Kind) {
      case TKind::Line: Output(E.Text); break;
      // An entry whose target is null is passed over, and the clear below forgets it too.
      case TKind::Error: if (Convert) Convert->OnError(E.Status); break;
      case TKind::Stop: if (Convert) Convert->OnStop(E.Status); break;
      case TKind::Start: if (Convert) Convert->OnStart(E.Status); break;
      case TKind::End: if (Convert) Convert->OnEnd(E.Status); break;
      case TKind::ItemStarted: if (Convert) Convert->ItemStarted(E.Number, E.Count, E.Text); break;
      case TKind::Item: if (Batch) Batch->SetItem(E.Text); break;
      case TKind::ItemStatus: if (Batch) Batch->SetItemStatus(E.Text); break;
      case TKind::ItemRows: if (Batch) Batch->SetItemRows(E.Number); break;
      case TKind::ItemDest: if (Batch) Batch->SetItemDest(E.Text); break;
    }
  }
  // Reached only once every entry was handed on without an exception.
  FEntries.clear();
}

void TItemOutputRecorder::TakeOver(TItemOutputRecorder& Other) {
  // Entries this recorder still held are replaced, not kept. The clear leaves Other surely empty,
  // since a moved-from vector's contents are unspecified.
  FEntries = std::move(Other.FEntries);
  Other.FEntries.clear();
}
