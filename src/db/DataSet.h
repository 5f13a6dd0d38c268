#pragma once
// A result read forward: its fields (names as the server spells them, TFieldType, sizes) and the
// current row's values. Base of TQuery and TMetadata.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Backend.h"
#include "db/FieldType.h"

class TDataSet;

//! A date and time as stored in the database; Fractions are milliseconds.
struct TSQLTimeStamp {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Fractions = 0;
};
//! A timestamp with its offset from UTC.
struct TSQLTimeStampOffset : TSQLTimeStamp {
  int TimeZoneHour = 0, TimeZoneMinute = 0;
};

//! One column of the open result; values are those of the current row.
class TField {
public:
  TField(TDataSet* Owner, int Index, TFieldDef Def) : FOwner(Owner), FIndex(Index), FDef(std::move(Def)) {}
  const std::string& FieldName() const { return FDef.Name; }
  TFieldType DataType() const { return FDef.DataType; }
  int Size() const { return FDef.Size; }
  int Precision() const { return FDef.Precision; }
  int Scale() const { return FDef.Scale; }
  int Index() const { return FIndex; }

  bool IsNull() const;
  //! The value as text (canonical form, see TDBResultBackend::Value); "" for null.
  std::string AsString() const;
  //! Raises EConvertError when the value is not an integer; 0 for null.
  int64_t AsInteger() const;
  double AsFloat() const;
  //! "1", "Y", "YES", "T", "TRUE" (any case) and non-zero numbers are true.
  bool AsBoolean() const;
  //! Date and time values; raises EConvertError for other text.
  TSQLTimeStamp AsSQLTimeStamp() const;
  TSQLTimeStampOffset AsSQLTimeStampOffset() const;

private:
  TDataSet* FOwner;
  int FIndex;
  TFieldDef FDef;
};

class TDataSet {
public:
  TDataSet() = default;
  virtual ~TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  virtual void Open() = 0;
  virtual void Close();
  bool Active() const { return FResult != nullptr; }
  //! True past the last row (and at once for an empty result).
  bool Eof() const { return FEof; }
  void Next();
  //! Rows of the open result when known (the stand-in knows them at once), else the rows fetched.
  int64_t RecordCount() const;
  //! 1-based number of the current row, 0 when there is none.
  int64_t RecNo() const { return FRecNo; }

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int Index) { return *FFields.at(Index); }
  //! Field by name without regard to case; nullptr when absent.
  TField* FindField(std::string_view Name);
  //! As FindField; raises EDatabaseError "Field '<name>' not found" when absent.
  TField& FieldByName(std::string_view Name);
  //! The field names in order.
  std::vector<std::string> FieldNames() const;

protected:
  //! Takes an opened result and moves to its first row.
  void Attach(std::unique_ptr<TDBResultBackend> Result);

private:
  friend class TField;
  std::unique_ptr<TDBResultBackend> FResult;
  std::vector<std::unique_ptr<TField>> FFields;
  bool FEof = true;
  int64_t FRecNo = 0;
};
