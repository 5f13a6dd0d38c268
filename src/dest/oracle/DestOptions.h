#pragma once
// Destination options of a session: the field map (which destination columns receive values, with
// a date or number format and a NULLIF text each) and the writer of a run.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/DestOptionsBase.h"
#include "text/StringList.h"

class TDataWriter;
class TDateFormatMatcher;

//! One field-map entry.
struct TDestItemInfo {
  std::string FieldName;
  //! A date or number format name, "auto detect", or empty.
  std::string DataFormat;
  //! A value that stands for null in this column, or empty.
  std::string NullIf;
  //! A mark of the field-map page, kept in memory only.
  bool Marked = false;
};

class TDestOptions : public TDestOptionsBase {
public:
  TDestOptions();
  ~TDestOptions() override;
  std::string ClassName() const override { return "TDestOptions"; }

  //! Field lists, format maps and NULLIF maps equal as texts.
  bool SameAs(const TDataConvertModel& Other) const override;
  virtual void CreateWriters() = 0;
  //! Frees the current writer.
  virtual void FreeWriters();
  virtual void SelectWriter() = 0;
  //! Adds every column of the destination with the format "auto detect".
  virtual void InitFieldsFromTable() = 0;

  //! AfterLoad, then SelectWriter.
  void PrepareConvert() override;
  TDataWriter* DataWriter() override { return FCurrentWriter; }

  //! Appends the field; the format is kept only for a date column (as the matcher says).
  void AddField(const TDestItemInfo& Info);
  //! Appends the field keeping any non-empty format.
  void AddFieldRaw(const TDestItemInfo& Info);
  std::string FieldName(int Index) const { return FFieldNames.Strings(Index); }
  std::string FieldFormat(int Index) const { return FFormats.Values(FFieldNames.Strings(Index)); }
  std::string FieldNullIf(int Index) const { return FNullIfs.Values(FFieldNames.Strings(Index)); }
  bool FieldMarked(int Index) const { return FMarked.IndexOf(FFieldNames.Strings(Index)) >= 0; }
  int FieldCount() const { return FFieldNames.Count(); }
  void ClearFields();

  const TStringList& FieldNames() const { return FFieldNames; }
  const TStringList& Formats() const { return FFormats; }
  const TStringList& NullIfs() const { return FNullIfs; }

  //! Answers whether a destination column is a date column; not owned (set by the subclass).
  void SetDateFormatMatcher(TDateFormatMatcher* Matcher) { FMatcher = Matcher; }
  //! The matcher that proposes a date format per destination field (the field-map page); may be null.
  TDateFormatMatcher* DateFormatMatcher() const { return FMatcher; }

protected:
  TStringList FFieldNames;
  TStringList FFormats;
  TStringList FNullIfs;
  TStringList FMarked;
  TDataWriter* FCurrentWriter = nullptr;
  TDateFormatMatcher* FMatcher = nullptr;
};
