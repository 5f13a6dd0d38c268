#pragma once
// What the engine needs of a session's source options. The source options of the XML source
// (TSourceOptions and its subclasses) derive from this class; the engine never sees their type.
#include <memory>
#include <string>

#include "engine/model/DataConvertModel.h"
#include "engine/read/DataReader.h"
#include "engine/write/DataWriter.h"

class TTableStruct;

class TSourceOptionsBase : public TDataConvertModel {
public:
  //! Prepares the source for a conversion (selects all columns when none is selected, configures
  //! the reader).
  virtual void PrepareConvert() = 0;
  //! The reader to convert from (possibly its column-selecting wrapper); owned by the options.
  virtual TDataReader* DataReader() = 0;
  //! The source table structure derived from the sample.
  virtual const TTableStruct& GetTableStruct() const = 0;
  //! Up to ten sample rows read right after opening the source.
  virtual const TSampleRows& GetSampleRows() const = 0;
  //! Entries of the column selection / columns of the source before selection.
  virtual int SelectedColumnCount() const = 0;
  virtual int OriginColumnCount() const = 0;
  virtual void SelectAllColumns() = 0;
  //! Names of the selected source columns, in selection order.
  virtual std::vector<std::string> SelectedColumnNames() const = 0;
  //! True for sources that are a local file (possibly downloaded first).
  virtual bool IsFileSource() const { return false; }
  //! The source URL when set, else the source file.
  virtual std::string Description() const = 0;
  //! The source file's name without its folder.
  virtual std::string DisplayFileName() const = 0;
  //! After PrepareConvert: one line on what the source holds that its rows will not show, for the
  //! run's log; empty when there is nothing to say.
  virtual std::string SourceWarning() const { return ""; }
  //! The reader that shows at most MaxRows rows of Inner from its row FirstRow on (a session's row
  //! window: rows skipped, at most so many loaded). Inner is the options' own reader and outlives the
  //! result. None when the source cannot window its rows.
  virtual std::unique_ptr<TDataReader> NewRowWindowReader(TDataReader& Inner, int MaxRows, int FirstRow) const {
    (void)Inner;
    (void)MaxRows;
    (void)FirstRow;
    return nullptr;
  }
  //! The source's own reader (DataReader without the wrapper of a column selection); none when the
  //! source has no reader of its own.
  virtual TDataReader* OriginReader() { return nullptr; }
};
