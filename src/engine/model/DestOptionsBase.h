#pragma once
// What the engine needs of a session's destination options. The destination options of a database
// table (TDestOptions and its subclasses) derive from this class; the engine never sees their type.
// The three flags are set by the item map options for every item.
#include <string>

#include "engine/model/DataConvertModel.h"

class TDataWriter;
class TItemHistory;
class TSourceOptionsBase;

class TDestOptionsBase : public TDataConvertModel {
public:
  //! True when the session writes many items into this one destination.
  bool IsNTo1 = false;
  bool IsFirstItem = false;
  bool IsLastItem = false;

  //! Prepares the destination for a conversion and chooses its writer (AfterLoad, SelectWriter).
  virtual void PrepareConvert() = 0;
  //! The writer chosen by PrepareConvert; owned by the options.
  virtual TDataWriter* DataWriter() = 0;
  //! True when a later item of an N-to-1 session must refresh the destination from the source.
  virtual bool NeedRefreshAfterNTo1First() const { return false; }
  virtual void RefreshAfterNTo1First(TSourceOptionsBase& Source) { (void)Source; }
  //! False when the item is not to be converted.
  virtual bool NeedConvert() const { return true; }
  //! One line naming the destination ("DB: ..., Table: ...").
  virtual std::string GetDestDescription() const = 0;
  //! Name of the destination item (the table name).
  virtual std::string GetDestName() const = 0;
  //! Empty when items may load into this destination at once, each through the writer of its own
  //! options object (see UseOwnConnection and TDataWriter::SetJoinsLoad); otherwise why they load
  //! one after another ("an Update load").
  virtual std::string ParallelRefusal() const { return "this destination loads one item at a time"; }
  //! The writer works over a connection of its own, opened as the logged-on one was; it lives as long
  //! as these options. Raises when it cannot be opened.
  virtual void UseOwnConnection() {}
  //! The load history of this destination when the session keeps one (owned by the options, alive
  //! as long as they are); none otherwise.
  virtual TItemHistory* ItemHistory() { return nullptr; }
};
