#include "gui/wizard/DataConvertView.h"

#include <QApplication>

#include "gui/common/MessageService.h"

void TNotifyEventMap::Put(const std::string& Key, std::function<void()> Handler) {
  FEntries[Key] = std::make_unique<TNotifyEventWrapper>(std::move(Handler));
}

std::function<void()> TNotifyEventMap::Take(const std::string& Key) {
  auto It = FEntries.find(Key);
  if (It == FEntries.end()) return {};
  std::function<void()> Handler = It->second->Handler();
  FEntries.erase(It);
  return Handler;
}

TDataConvertView::~TDataConvertView() {
  for (const QMetaObject::Connection& C : FConnections) QObject::disconnect(C);
}

std::string TDataConvertView::EventKey(const QObject* Control, const std::string& EventName) {
  return (Control ? Control->objectName().toStdString() : std::string()) + "." + EventName;
}

void TDataConvertView::DisableEvents() {
  if (FOffCount++ > 0) return;
  for (auto& [Key, Handler] : FHandlers) {
    FSaved.Put(Key, std::move(Handler));
    Handler = nullptr;
  }
}

void TDataConvertView::EnableEvents() {
  if (FOffCount == 0 || --FOffCount > 0) return;
  for (auto& [Key, Handler] : FHandlers)
    if (FSaved.Contains(Key)) Handler = FSaved.Take(Key);
}

void TDataConvertView::DoChange(QObject* Sender) {
  if (FOnChange) FOnChange(Sender);
}

void TDataConvertView::Fire(const std::string& Key) {
  auto It = FHandlers.find(Key);
  if (It == FHandlers.end() || !It->second) return;
  std::function<void()> Handler = It->second;  // a handler may re-register or disable events
  Guarded(Handler);
}

void TDataConvertView::Guarded(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& E) {
    TMessageService::Error(QApplication::activeWindow(), QString::fromUtf8(E.what()));
  }
}
