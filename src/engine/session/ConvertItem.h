#pragma once
// One item of a convert session being prepared for the record loop: the source options produce the
// reader (wrapped by them for the row window when only part of the rows is loaded), the destination
// options produce the writer, the writer is primed with the source structure and sample, and the
// reader's columns are checked against the writer's.
#include <memory>
#include <string>

#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/model/DestOptionsBase.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/model/SourceOptionsBase.h"
#include "engine/run/ItemHistory.h"
#include "engine/write/BadFileCreator.h"

class TDataReader;
class TDataWriter;

class TConvertItem {
public:
  TConvertItem();
  ~TConvertItem();
  TConvertItem(const TConvertItem&) = delete;
  TConvertItem& operator=(const TConvertItem&) = delete;

  bool MultiItem = false;
  TConvertTypeOptions* ConvertTypeOptions = nullptr;
  TSourceOptionsBase* SourceOptions = nullptr;
  TDestOptionsBase* DestOptions = nullptr;
  TConvertRowsSelectOptions* ConvertRowsSelectOptions = nullptr;
  TConvertMiscOptions* ConvertMiscOptions = nullptr;
  //! The session's related tables; Active() when the item fills child tables too.
  TRelatedTablesOptions* RelatedTablesOptions = nullptr;

  //! Builds reader and writer for the item the session configured. Raises on failure.
  void Prepare();
  //! After the reader is open: the bad-record file takes the reader's columns; a reader with more
  //! columns than the writer takes fails the item.
  void DoAfterDataReaderOpen();
  //! After DoAfterDataReaderOpen: the destination's load history, when it keeps one, claims the
  //! item's file and decides (see TItemHistory::Claim); Load without one.
  TItemClaim ClaimInHistory();
  //! After the item's last commit: the load history, when there is one, keeps End.
  void EndInHistory(const TItemEnd& End);
  int ErrorsToAllow() const;

  //! True between the writer's BeforeWork and its AfterWork. An N-to-1 run whose first items failed
  //! before the writer started lets the next item start it; the executor ends a started writer that
  //! no last item ended (a failed last item, a stop).
  bool WriterStarted = false;
  //! True when this item starts the writer: not N-to-1, its first item, or none started it yet.
  bool StartsWriter() const;

  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator& BadFileCreator() { return *FBadFileCreator; }

private:
  TDataReader* FDataReader = nullptr;          // the source options' reader or FRowWindowReader
  std::unique_ptr<TDataReader> FRowWindowReader;
  TDataWriter* FDataWriter = nullptr;          // owned by the destination options
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
};
