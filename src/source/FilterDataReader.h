#pragma once
// Readers that change what another reader shows without copying its data: a chosen subset of columns
// in a chosen order, or a window of rows. They never own the reader they wrap.
#include <memory>
#include <string>

#include "engine/read/DataReader.h"
#include "text/StringList.h"

//! Forwards every operation to Inner (not owned); Reopen, OpenFirst and RowCountUnknown keep the
//! data reader's defaults, so OpenFirst opens Inner completely.
class TFilterDataReader : public TDataReader {
public:
  explicit TFilterDataReader(TDataReader* Inner) : FInner(Inner) {}

  int RowIndex() const override { return FInner->RowIndex(); }
  std::string PositionText() const override { return FInner->PositionText(); }
  bool HasColumnNames() const override { return FInner->HasColumnNames(); }
  //! "FilterDataReader class " + class name + "\r\n" + " " + Inner's Describe.
  std::string Describe() const override;
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  void GotoIndex(int Index) override { FInner->GotoIndex(Index); }
  bool HasNext() const override { return FInner->HasNext(); }
  void Next() override { FInner->Next(); }
  std::string ColumnName(int Index) const override { return FInner->ColumnName(Index); }
  std::string Value(int Index) const override { return FInner->Value(Index); }
  std::string FilteredValue(int Index) const override { return FInner->FilteredValue(Index); }
  void ReadFilteredValue(int Index, std::string& Out) const override { FInner->ReadFilteredValue(Index, Out); }
  int RowCount() const override { return FInner->RowCount(); }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  std::string Description() const override { return FInner->Description(); }
  std::string BadFileName() const override { return FInner->BadFileName(); }
  void SetDeferredCheck(bool Value) override { FInner->SetDeferredCheck(Value); }
  bool CheckPending() const override { return FInner->CheckPending(); }
  void AwaitCheck() override { FInner->AwaitCheck(); }
  std::string NoRowsReason() const override { return FInner->NoRowsReason(); }

  TDataReader* Inner() const { return FInner; }

protected:
  TDataReader* FInner;
};

//! Shows the inner columns whose decimal indexes Columns lists, in that order; "-1" shows an empty
//! column. Columns is not owned and must outlive the wrapper.
class TPartColumnDataReader : public TFilterDataReader {
public:
  TPartColumnDataReader(TDataReader* Inner, const TStringList* Columns);

  std::string ColumnName(int Index) const override;
  std::string Value(int Index) const override;
  std::string FilteredValue(int Index) const override;
  void ReadFilteredValue(int Index, std::string& Out) const override;
  int ColumnCount() const override { return FColumns->Count(); }

  const TStringList& Columns() const { return *FColumns; }

private:
  //! The inner column of column Index; EConvertError when the entry is not a number.
  int InnerColumn(int Index) const;

  const TStringList* FColumns;
};

//! Holds the one column-selecting wrapper made for a reader; a new Wrap frees the previous one.
class TPartColumnDataReaderAdapter : public TObject {
public:
  TPartColumnDataReader* Wrap(TDataReader* Inner, const TStringList* Columns);
  TPartColumnDataReader* Reader() const { return FReader.get(); }

private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};

//! Shows at most MaxRows rows starting at the inner row FirstRow (shown as row 1).
class TPartRowDataReader : public TFilterDataReader {
public:
  TPartRowDataReader(TDataReader* Inner, int MaxRows, int FirstRow)
      : TFilterDataReader(Inner), FFirstRow(FirstRow), FMaxRows(MaxRows) {}

  //! Inner.RowCount + 1 - FirstRow, at most MaxRows, never negative.
  int RowCount() const override;
  int RowIndex() const override { return FInner->RowIndex() - FFirstRow + 1; }
  void GotoIndex(int Index) override { FInner->GotoIndex(Index + FFirstRow - 1); }

  int FirstRow() const { return FFirstRow; }
  int MaxRows() const { return FMaxRows; }

private:
  int FFirstRow;
  int FMaxRows;
};
