#pragma once
// Where a session's rows come from. TSourceOptions keeps the column selection (by position and by
// name), the column names and sample rows read from the source and the table structure derived from
// them, and hands the record loop the reader, wrapped for the column selection when needed.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/SourceOptionsBase.h"
#include "engine/read/DataReader.h"
#include "source/FilterDataReader.h"
#include "text/StringList.h"
#include "typing/SampleRows.h"
#include "typing/TableStruct.h"

inline constexpr const char* SET_TYPE_1_TO_1 = "SetType1To1";
inline constexpr const char* SET_TYPE_N_TO_1 = "SetTypeNTo1";
inline constexpr const char* SET_TYPE_N_TO_N = "SetTypeNToN";

class TSourceOptions : public TSourceOptionsBase {
public:
  //! Number of rows read into the sample.
  static constexpr int SAMPLE_ROW_COUNT = 10;

  TSourceOptions();
  ~TSourceOptions() override;

  // Virtual operations in their fixed order (the first five are the option model's).
  //! "Columns" (1-based numbers), "SelectedColumnNames" (every name, as held), "MapColumns".
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  //! Columns, SelectedColumnNames and MapColumns equal (case respected).
  bool SameAs(const TDataConvertModel& Other) const override;
  //! Reads OriginColumns and SampleRows from the reader.
  void AfterLoad() override;
  //! The model's class text + "\r\n" + "Source:" + Description().
  std::string GetDescription() const override;
  virtual void CreateTableStruct();
  TDataReader* DataReader() override;
  //! The part-row wrapper of Inner.
  std::unique_ptr<TDataReader> NewRowWindowReader(TDataReader& Inner, int MaxRows, int FirstRow) const override;
  TDataReader* OriginReader() override { return FReader.get(); }
  virtual void CreateDataReader() = 0;
  virtual void ConfigureReader() = 0;
  virtual void PrepareRead();
  virtual void InitTableStruct();
  //! The entries of OriginColumns at the indexes in Columns, in order.
  virtual TStringList SelectedOriginNames() const;
  //! Drops the selection when an index lies beyond OriginColumns.
  virtual void ValidateColumns();
  virtual bool SelectsByName() const;
  virtual void BeforePrepare();
  //! Position of Name in OriginColumns (case ignored), -1 when absent.
  virtual int IndexOfColumn(const std::string& Name) const;
  virtual void PrepareTableStruct();
  //! At the end of PrepareConvert: sets the source warning (none by default).
  virtual void WarnAboutSource() {}
  std::string SourceWarning() const override { return FSourceWarning; }
  std::string Description() const override = 0;
  std::string DisplayFileName() const override = 0;
  virtual void SetSourceFile(const std::string& FileName) = 0;
  virtual void SetParamValue(const std::string& Key, const std::string& Value) = 0;
  //! Leaves Value as it was for an unknown key.
  virtual void GetParamValue(const std::string& Key, std::string& Value) const = 0;

  // Used by the convert item, the set options and the wizard.
  void PrepareConvert() override;
  void ReadColumnsAndSample();
  void SelectAllColumns() override;
  int SelectedColumnCount() const override { return FColumns.Count(); }
  int OriginColumnCount() const override { return FOriginColumns.Count(); }
  bool AllColumnsSelected() const;
  void RebuildColumnsFromNames();
  void ClearSelection();
  std::vector<std::string> SelectedColumnNames() const override { return FSelectedColumnNames.Items(); }
  const TTableStruct& GetTableStruct() const override { return *FTableStruct; }
  const TSampleRows& GetSampleRows() const override { return FSampleRows; }

  const std::string& SetType() const { return FSetType; }
  void SetSetType(const std::string& Value) { FSetType = Value; }
  const std::string& ItemName() const { return FItemName; }
  void SetItemName(const std::string& Value) { FItemName = Value; }
  const std::string& SourceName() const { return FSourceName; }
  //! The name of one record (for an XML source the record element); SourceName when unknown.
  const std::string& RecordName() const { return FRecordName.empty() ? FSourceName : FRecordName; }
  void SetSourceName(const std::string& Value) { FSourceName = Value; }
  bool MapColumns() const { return FMapColumns; }
  void SetMapColumns(bool Value) { FMapColumns = Value; }
  //! Selected columns: decimal 0-based indexes into OriginColumns, -1 for a name not found.
  TStringList& Columns() { return FColumns; }
  const TStringList& Columns() const { return FColumns; }
  TStringList& SelectedColumnNameList() { return FSelectedColumnNames; }
  const TStringList& SelectedColumnNameList() const { return FSelectedColumnNames; }
  const TStringList& OriginColumns() const { return FOriginColumns; }
  TDataReader* Reader() const { return FReader.get(); }
  TTableStruct& TableStruct() { return *FTableStruct; }

protected:
  std::string FSetType = SET_TYPE_1_TO_1;
  std::string FItemName;
  std::string FSourceName;
  std::string FRecordName;
  std::string FSourceWarning;
  bool FMapColumns = false;
  TStringList FColumns;
  TStringList FSelectedColumnNames;
  TStringList FOriginColumns;
  TSampleRows FSampleRows;
  // The reader's SampleKey when FOriginColumns and FSampleRows were read (empty: read them again).
  std::string FSampleKey;
  std::unique_ptr<TDataReader> FReader;
  std::unique_ptr<TTableStruct> FTableStruct;
  std::unique_ptr<TPartColumnDataReaderAdapter> FColumnAdapter;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TSourceOptions>>& Keys();
};
