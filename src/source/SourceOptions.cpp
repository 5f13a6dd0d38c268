/*
 * Keeps a source's column selection in two forms, 0-based positions in Columns and names in
 * SelectedColumnNames, next to the column names and sample rows read from the reader. Save, Load
 * and SameAs all run over one static key table. PrepareConvert reads the columns and sample, drops
 * an out-of-range selection, selects everything when nothing is left, and builds the table
 * structure from the selected names. DataReader then gives the record loop either the bare reader
 * or the column wrapper around it.
 */
#include "source/SourceOptions.h"

#include <algorithm>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

namespace {

//! The "|"-separated parts of the trimmed value; an empty value gives no parts.
std::vector<std::string> SplitList(const std::string& Value) {
  std::string T = TextUtil::Trim(Value);
  if (T.empty()) return {};
  return TextUtil::Split(T, "|");
}

}  // namespace

TSourceOptions::TSourceOptions() : FColumnAdapter(std::make_unique<TPartColumnDataReaderAdapter>()) {
  CreateTableStruct();
}

TSourceOptions::~TSourceOptions() {
  // The wrapper refers to the reader: it goes first.
  FColumnAdapter.reset();
  FReader.reset();
}

const TIniKeys<TSourceOptions>& TSourceOptions::Keys() {
  // Built on the first call and shared by every instance afterwards.
  static const TIniKeys<TSourceOptions> KEYS = {
      IniKeys::Custom<TSourceOptions>(
          "Columns",
          {[](const TSourceOptions& O, TMyIniFile& Ini, const std::string& Section) {
             std::vector<std::string> Numbers;
             for (int I = 0; I < O.FColumns.Count(); ++I) {
               int64_t Index = 0;
               if (!TextUtil::TryStrToInt64(O.FColumns.Strings(I), Index)) Index = -1;
               // Positions are 0-based in memory and 1-based in the file: Columns {"0","2"} is
               // written "1|3", and an entry that is not a number is written "0".
               Numbers.push_back(std::to_string(Index + 1));
             }
             Ini.WriteString(Section, "Columns", TextUtil::Join(Numbers, "|"));
           },
           [](TSourceOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             O.FColumns.Clear();
             for (const std::string& Part : SplitList(Ini.ReadString(Section, "Columns", ""))) {
               int64_t Number = 0;
               // "0" in the file loads as -1, the not-found marker; a part that is not a number
               // stops the load with an error naming the file.
               if (!TextUtil::TryStrToInt64(Part, Number))
                 throw EConvertError("Invalid column number \"" + Part + "\" in key \"Columns\" of " + Ini.FileName());
               O.FColumns.Add(std::to_string(Number - 1));
             }
           },
           [](const TSourceOptions& A, const TSourceOptions& B) { return A.FColumns.Text() == B.FColumns.Text(); }}),
      // Every name is written, also when a hand-edited file gave the two lists different lengths: the
      // names decide which columns a run reads, so cutting or padding them to the positions would make
      // the saved session read other columns than the one loaded.
      IniKeys::Custom<TSourceOptions>(
          "SelectedColumnNames",
          {[](const TSourceOptions& O, TMyIniFile& Ini, const std::string& Section) {
             Ini.WriteString(Section, "SelectedColumnNames", TextUtil::Join(O.FSelectedColumnNames.Items(), "|"));
           },
           [](TSourceOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             O.FSelectedColumnNames.Clear();
             for (const std::string& Part : SplitList(Ini.ReadString(Section, "SelectedColumnNames", "")))
               O.FSelectedColumnNames.Add(Part);
           },
           [](const TSourceOptions& A, const TSourceOptions& B) {
             return A.FSelectedColumnNames.Text() == B.FSelectedColumnNames.Text();
           }}),
      IniKeys::Bool("MapColumns", &TSourceOptions::FMapColumns),
  };
  return KEYS;
}

void TSourceOptions::Save(TMyIniFile& Ini, const std::string& Section) { SaveKeys(Keys(), *this, Ini, Section); }

void TSourceOptions::Load(const TMyIniFile& Ini, const std::string& Section) { LoadKeys(Keys(), *this, Ini, Section); }

bool TSourceOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TSourceOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

void TSourceOptions::AfterLoad() { ReadColumnsAndSample(); }

std::string TSourceOptions::GetDescription() const {
  return TDataConvertModel::GetDescription() + "\r\n" + "Source:" + Description();
}

void TSourceOptions::CreateTableStruct() { FTableStruct = std::make_unique<TTableStruct>(); }

TDataReader* TSourceOptions::DataReader() {
  if (AllColumnsSelected()) return FReader.get();
  // Positions are recomputed from the names on each call, since the same names may sit at other
  // positions in the file now read.
  RebuildColumnsFromNames();
  return FColumnAdapter->Wrap(FReader.get(), &FColumns);
}

std::unique_ptr<TDataReader> TSourceOptions::NewRowWindowReader(TDataReader& Inner, int MaxRows, int FirstRow) const {
  return std::make_unique<TPartRowDataReader>(&Inner, MaxRows, FirstRow);
}

void TSourceOptions::PrepareRead() { ConfigureReader(); }

void TSourceOptions::InitTableStruct() { FTableStruct->SetFieldNames(FSelectedColumnNames); }

TStringList TSourceOptions::SelectedOriginNames() const {
  TStringList Out;
  for (const std::string& Entry : FColumns.Items()) {
    int64_t Index = -1;
    TextUtil::TryStrToInt64(Entry, Index);
    // An entry outside OriginColumns yields an empty name, so the output keeps one entry per
    // selected column.
    Out.Add(Index >= 0 && Index < FOriginColumns.Count() ? FOriginColumns.Strings(static_cast<int>(Index)) : std::string());
  }
  return Out;
}

void TSourceOptions::ValidateColumns() {
  for (const std::string& Entry : FColumns.Items()) {
    int64_t Index = -1;
    // Only an index that is too high clears the selection; -1 for a name not found stays. With
    // three origin columns, {"0","5"} is dropped and PrepareConvert then selects all three.
    if (TextUtil::TryStrToInt64(Entry, Index) && Index >= FOriginColumns.Count()) {
      FColumns.Clear();
      return;
    }
  }
}

bool TSourceOptions::SelectsByName() const { return true; }

void TSourceOptions::BeforePrepare() {}

int TSourceOptions::IndexOfColumn(const std::string& Name) const { return FOriginColumns.IndexOf(Name); }

void TSourceOptions::PrepareTableStruct() { InitTableStruct(); }

void TSourceOptions::PrepareConvert() {
  FSourceWarning.clear();
  BeforePrepare();
  ReadColumnsAndSample();
  ValidateColumns();
  // An empty selection stands for every column; SelectAllColumns also sets the names that
  // InitTableStruct uses.
  if (FColumns.Empty()) SelectAllColumns();
  InitTableStruct();
  // ReadColumnsAndSample has configured the reader (PrepareRead).
  WarnAboutSource();
}

void TSourceOptions::ReadColumnsAndSample() {
  FTableStruct->Clear();
  try {
    PrepareRead();
  } catch (...) {
    FSampleKey.clear();
    FOriginColumns.Clear();
    FSampleRows.clear();
    throw;
  }
  TDataReader& R = *FReader;
  // The same source read with the same settings gives the same columns and sample: a folder load
  // reads them when it takes a file and again when it prepares the file's load.
  if (!FSampleKey.empty() && R.SampleKey() == FSampleKey) return;
  FSampleKey.clear();
  FOriginColumns.Clear();
  FSampleRows.clear();
  R.OpenFirst(SAMPLE_ROW_COUNT);
  int N = R.RowCount();
  int C = R.ColumnCount();
  for (int I = 0; I < C; ++I) FOriginColumns.Add(R.ColumnName(I));
  // Rows is capped at SAMPLE_ROW_COUNT whatever RowCount reports: with 25 rows, 10 are kept and
  // Next is called 9 times, because the loop advances only between rows.
  int Rows = std::min(N, SAMPLE_ROW_COUNT);
  for (int Row = 0; Row < Rows; ++Row) {
    TSampleRow Values;
    Values.reserve(static_cast<size_t>(C));
    for (int I = 0; I < C; ++I) Values.push_back(R.Value(I));
    FSampleRows.push_back(std::move(Values));
    if (Row + 1 < Rows) R.Next();
  }
  R.Close();
  // A source that holds no row says so on every Open (the run's log shows it): it is read again.
  if (R.NoRowsReason().empty()) FSampleKey = R.SampleKey();
}

void TSourceOptions::SelectAllColumns() {
  FColumns.Clear();
  // With origin columns a, b, c this gives positions "0", "1", "2" and names a, b, c.
  for (int I = 0; I < FOriginColumns.Count(); ++I) FColumns.Add(std::to_string(I));
  FSelectedColumnNames = FOriginColumns;
}

bool TSourceOptions::AllColumnsSelected() const {
  // Names are compared as whole text, so order counts: names b, a against origin a, b are not all
  // columns, and the wrapper is used.
  if (SelectsByName() && !FSelectedColumnNames.Empty())
    return TextUtil::Trim(FSelectedColumnNames.Text()) == TextUtil::Trim(FOriginColumns.Text());
  // Without names, only the counts are compared.
  return FColumns.Count() == FOriginColumns.Count();
}

void TSourceOptions::RebuildColumnsFromNames() {
  // Without names, the loaded positions are kept as they are.
  if (FSelectedColumnNames.Empty()) return;
  FColumns.Clear();
  for (const std::string& Name : FSelectedColumnNames.Items()) FColumns.Add(std::to_string(IndexOfColumn(Name)));
}

void TSourceOptions::ClearSelection() {
  FColumns.Clear();
  // Clearing both makes the next PrepareConvert select every column of whatever source is read
  // then.
  FSelectedColumnNames.Clear();
}
