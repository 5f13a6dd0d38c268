#pragma once
// The view half of a wizard page's controller: it listens to the page's control events and tells
// its controller when the user changed something. Handlers are registered under the key
// "<control name>.<event name>" (edtDataFile.OnChange); while the controller fills the controls from
// option objects the view turns its events off, so filling does not count as a user change.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/Object.h"

//! Holds one event handler.
class TNotifyEventWrapper {
public:
  explicit TNotifyEventWrapper(std::function<void()> Handler) : FHandler(std::move(Handler)) {}
  const std::function<void()>& Handler() const { return FHandler; }

private:
  std::function<void()> FHandler;
};

//! Named event handlers, each owned by its entry.
class TNotifyEventMap {
public:
  void Put(const std::string& Key, std::function<void()> Handler);
  //! Removes and answers the handler of Key (empty when there is none).
  std::function<void()> Take(const std::string& Key);
  bool Contains(const std::string& Key) const { return FEntries.count(Key) != 0; }
  int Count() const { return static_cast<int>(FEntries.size()); }

private:
  std::map<std::string, std::unique_ptr<TNotifyEventWrapper>> FEntries;
};

class TDataConvertView : public TObject {
public:
  using TChangeCallback = std::function<void(QObject* Sender)>;

  TDataConvertView() = default;
  //! Disconnects every signal the view connected.
  ~TDataConvertView() override;
  TDataConvertView(const TDataConvertView&) = delete;
  TDataConvertView& operator=(const TDataConvertView&) = delete;

  //! True when the page's input is complete; otherwise shows the message and focuses the control.
  virtual bool Validate() { return true; }

  //! Records Control's EventName ("OnChange", "OnClick") with Handler and connects Signal of Control
  //! to it; the handler runs only while events are on.
  template <class TControl, class TSignal>
  void RegisterEvent(TControl* Control, TSignal Signal, const std::string& EventName, std::function<void()> Handler) {
    const std::string Key = EventKey(Control, EventName);
    FHandlers[Key] = std::move(Handler);
    FKeys.push_back(Key);
    FConnections.push_back(QObject::connect(Control, Signal, [this, Key] { Fire(Key); }));
  }
  //! Saves every registered handler in the event map and clears it.
  void DisableEvents();
  //! Puts the saved handlers back (when every DisableEvents has been matched).
  void EnableEvents();
  bool EventsOff() const { return FOffCount > 0; }
  //! Tells the controller of a change made by the user.
  void DoChange(QObject* Sender = nullptr);
  void SetOnChange(TChangeCallback Callback) { FOnChange = std::move(Callback); }
  //! "<object name>.<event name>".
  static std::string EventKey(const QObject* Control, const std::string& EventName);
  //! The keys registered, in order.
  const std::vector<std::string>& EventKeys() const { return FKeys; }
  //! Runs the handler of Key when events are on (what a registered signal does).
  void Fire(const std::string& Key);

protected:
  //! Keeps a connection the view made itself, to be cut when the view goes.
  void Track(QMetaObject::Connection Connection) { FConnections.push_back(std::move(Connection)); }
  //! Runs Work; an error is shown to the user (a handler's error must not leave the signal).
  static void Guarded(const std::function<void()>& Work);

private:
  std::map<std::string, std::function<void()>> FHandlers;
  std::vector<std::string> FKeys;
  TNotifyEventMap FSaved;
  int FOffCount = 0;
  TChangeCallback FOnChange;
  std::vector<QMetaObject::Connection> FConnections;
};

//! Turns a view's events off for the life of the object.
class TEventsOff {
public:
  explicit TEventsOff(TDataConvertView* View) : FView(View) {
    if (FView) FView->DisableEvents();
  }
  ~TEventsOff() {
    if (FView) FView->EnableEvents();
  }
  TEventsOff(const TEventsOff&) = delete;
  TEventsOff& operator=(const TEventsOff&) = delete;

private:
  TDataConvertView* FView;
};
