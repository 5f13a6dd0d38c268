/*
 * Holds an XML source's settings: the data item path, sublevel, record-on path and the text
 * attribute column flag. It stores and compares them through one static key table, layered on the
 * file source base. ConfigureReader passes the settings to the owned reader, which is also reached
 * through FXmlReader. Downloads are checked for records along the path before they are kept.
 * Repeated children are surveyed, preferring a survey the reader already made, to fill the source
 * warning. Display and record names are derived from the path text.
 */
#include "source/XmlSourceOptions.h"

#include <cstdint>
#include <optional>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/Log.h"
#include "source/XmlRecordScan.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

// The reader is created here, so FXmlReader is set before any load or configure call uses it.
TXmlSourceOptions::TXmlSourceOptions() { CreateDataReader(); }

const TIniKeys<TXmlSourceOptions>& TXmlSourceOptions::Keys() {
  // A function-local static, built once on first use and shared by every instance.
  static const TIniKeys<TXmlSourceOptions> KEYS = {
      // A file of an older version names only the record tag ("RecordTag"), which is the path "|" + tag.
      IniKeys::Custom<TXmlSourceOptions>(
          "DataItem",
          {[](const TXmlSourceOptions& O, TMyIniFile& Ini, const std::string& Section) {
             Ini.WriteString(Section, "DataItem", O.FDataItem);
           },
           [](TXmlSourceOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             // DataItem wins; RecordTag is read only when DataItem is absent or empty. For
             // example, RecordTag "item" becomes "|item", meaning records named item at any depth.
             O.SetDataItem(Ini.ReadString(Section, "DataItem", ""));
             if (O.FDataItem.empty()) {
               const std::string RecordTag = Ini.ReadString(Section, "RecordTag", "");
               if (!RecordTag.empty()) O.SetDataItem("|" + RecordTag);
             }
           },
           [](const TXmlSourceOptions& A, const TXmlSourceOptions& B) { return A.FDataItem == B.FDataItem; }}),
      IniKeys::Integer("Sublevel", &TXmlSourceOptions::FSublevel, 1, 0, TXmlReader::MAX_SUBLEVEL),
      IniKeys::Text("RecordOn", &TXmlSourceOptions::FRecordOn),
      IniKeys::Custom<TXmlSourceOptions>(
          "TextAttributeColumns",
          {[](const TXmlSourceOptions& O, TMyIniFile& Ini, const std::string& Section) {
             // Only true is written. Because a missing key reads back as false, a save and load
             // round trip keeps the value.
             if (O.FTextAttributeColumns) Ini.WriteBool(Section, "TextAttributeColumns", true);
           },
           [](TXmlSourceOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             O.FTextAttributeColumns = Ini.ReadBool(Section, "TextAttributeColumns", false);
           },
           [](const TXmlSourceOptions& A, const TXmlSourceOptions& B) {
             return A.FTextAttributeColumns == B.FTextAttributeColumns;
           }}),
  };
  return KEYS;
}

void TXmlSourceOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  TFileSourceOptions::Save(Ini, Section);
  // The base keys are written first, then the XML keys, into the same section.
  SaveKeys(Keys(), *this, Ini, Section);
}

void TXmlSourceOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadFileKeys(Ini, Section);
  LoadKeys(Keys(), *this, Ini, Section);
  // The XML keys are set before DownloadOnLoad runs.
  DownloadOnLoad();
}

void TXmlSourceOptions::CheckDownloadedFile(const std::string& FileName) const {
  // A page served in place of the feed (a login or error page with status 200) must not replace
  // the last good download: the content must be XML that holds records along the data item path.
  if (FDataItem.empty()) return;
  TXmlReader Reader;
  Reader.SetFileName(FileName);
  Reader.SetDataItem(FDataItem);
  std::optional<int64_t> Records;
  try {
    Records = Reader.CheckAndCountRecords(CmdLineStopFlag());
  } catch (const std::exception& E) {
    // The reason names the temporary file, which is gone by the time it is read.
    throw Exception("The downloaded content is not the XML this session loads (" +
                    TextUtil::ReplaceAll(E.what(), FileName, "the download") + ")");
  }
  // An empty optional from the count is raised as EAbort rather than as a content error.
  if (!Records) throw EAbort();
  // Zero records means the file parsed but the path matched nothing. For example, with "|item" the
  // message names "item".
  if (*Records == 0)
    throw Exception("The downloaded content holds no " + RecordElementName(FDataItem) +
                    " records along the data item path \"" + FDataItem + "\"");
}

bool TXmlSourceOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TXmlSourceOptions*>(&Other);
  // Any other options type gives a null cast, which yields false before any key is compared.
  return O && SameKeys(Keys(), *this, *O) && TFileSourceOptions::SameAs(Other);
}

template <typename TStep>
void TXmlSourceOptions::NamingThePath(TStep Step) {
  // Only EXmlPathMissing is rewrapped, with the path and file name added. All other exceptions
  // pass through unchanged.
  try {
    Step();
  } catch (const EXmlPathMissing& E) {
    // The list error alone names nothing the user can look for.
    throw Exception(E.Message() + ": the data item path (\"DataItem\") \"" + TextUtil::MessageValue(FDataItem) +
                    "\" names an element that file \"" + GetFileName() + "\" does not hold");
  }
}

void TXmlSourceOptions::AfterLoad() {
  NamingThePath([this] { TFileSourceOptions::AfterLoad(); });
}

void TXmlSourceOptions::PrepareConvert() {
  NamingThePath([this] { TFileSourceOptions::PrepareConvert(); });
}

void TXmlSourceOptions::CreateDataReader() {
  auto Reader = std::make_unique<TXmlReader>();
  // The typed pointer is taken before ownership moves into FReader, and it stays valid as long as
  // FReader holds the reader.
  FXmlReader = Reader.get();
  FReader = std::move(Reader);
}

void TXmlSourceOptions::ConfigureReader() {
  TFileSourceOptions::ConfigureReader();
  TXmlReader& R = *FXmlReader;
  R.SetFileName(GetFileName());
  // Sets other than N_TO_N use the saved path as it is. For N_TO_N, a path the reader rejects
  // falls back to the root, then to the root's first child. For example, with root feed and first
  // child entry: "<feed>" does not equal "<feed>|<x>", so the path becomes "<feed>|<entry>".
  if (FSetType != SET_TYPE_N_TO_N || R.TryDataItem(FDataItem)) {
    R.SetDataItem(FDataItem);
  } else {
    R.ReadRootName();
    R.SetDataItem("<" + R.RootName() + ">");
    if (R.DataItem() != FDataItem) {
      R.FetchChildNames();
      if (!R.ChildNames().Empty()) R.SetDataItem(R.DataItem() + "|<" + R.ChildNames().Strings(0) + ">");
    }
  }
  R.SetSublevel(FSublevel);
  R.SetRecordOn(FRecordOn);
  R.SetTextAttributeColumns(FTextAttributeColumns);
  // Names change only when a data item was resolved; otherwise the earlier names stay.
  if (!R.DataItem().empty()) {
    FSourceName = DataItemDisplayName(R.DataItem());
    FRecordName = RecordElementName(R.DataItem());
  }
}

int TXmlSourceOptions::IndexOfColumn(const std::string& Name) const {
  int I = FOriginColumns.IndexOf(Name);
  if (I >= 0) return I;
  size_t Caret = Name.find('^');
  // "Price" also matches "Price^1", and "Price^2" also matches plain "Price".
  if (Caret == std::string::npos) return FOriginColumns.IndexOf(Name + "^1");
  return FOriginColumns.IndexOf(Name.substr(0, Caret));
}

void TXmlSourceOptions::SetDataItem(const std::string& Path) {
  FDataItem = Path;
  // An empty path clears the item but keeps the previous names.
  if (!Path.empty()) {
    FSourceName = DataItemDisplayName(Path);
    FRecordName = RecordElementName(Path);
  }
}

TRepeatSurvey TXmlSourceOptions::SurveyRepeats() const {
  // A record-on path, an empty item or no file gives a default survey with nothing repeated, so
  // the warning comes out empty.
  if (!FRecordOn.empty() || FDataItem.empty() || GetFileName().empty()) return {};
  // The reader's item can differ from FDataItem after ConfigureReader's fallback, and it is the
  // one actually read.
  const std::string Item = FXmlReader && !FXmlReader->DataItem().empty() ? FXmlReader->DataItem() : FDataItem;
  // The reader's check of the file made the survey on its way, as a rule.
  if (FXmlReader)
    if (std::optional<TRepeatSurvey> Made = FXmlReader->RepeatSurvey(GetFileName(), Item, FSublevel)) return *Made;
  return SurveyRepeatedChildren(GetFileName(), Item, FSublevel);
}

void TXmlSourceOptions::WarnAboutSource() {
  try {
    // An empty result clears an earlier warning. On an exception the earlier warning stays.
    FSourceWarning = RepeatedChildWarning(SurveyRepeats(), RecordName());
  } catch (const std::exception& E) {
    // The reader reports an unreadable file on its own; the survey only adds a note.
    TLog::Global().Debug(std::string("TXmlSourceOptions.WarnAboutSource: ") + E.what());
  }
}

// "<invoices>|<invoice>" gives "invoice", "|rec" gives "rec", and a path without a bar goes
// through DataItemDisplayName.
std::string TXmlSourceOptions::RecordElementName(const std::string& Path) {
  const size_t LastBar = Path.rfind('|');
  if (LastBar == std::string::npos) return DataItemDisplayName(Path);
  // The reader's own reading of the last step: the text between "<" and ">", or the step itself.
  const std::string Last = Path.substr(LastBar + 1);
  const size_t Lt = Last.find('<');
  const size_t Start = Lt == std::string::npos ? 0 : Lt + 1;
  const size_t Gt = Last.find('>', Start);
  return Last.substr(Start, Gt == std::string::npos ? std::string::npos : Gt - Start);
}

// Takes the step before the last one and strips its brackets. "<a>|<b>|<rec>" gives "b", and
// "<a>|<rec>" gives "a". "|rec" has nothing before the bar and no bracket, so it comes back
// unchanged.
std::string TXmlSourceOptions::DataItemDisplayName(const std::string& Path) {
  std::string Result = Path;
  size_t LastBar = Result.rfind('|');
  if (LastBar != std::string::npos) {
    std::string Last = Path.substr(LastBar + 1);
    std::string Before = Path.substr(0, Path.find("|" + Last));
    size_t Bar = Before.rfind('|');
    if (Bar != std::string::npos) Result = Before.substr(Bar + 1);
  }
  // Only the first bracketed name is kept, so "<a>|<rec>" reduces to "a".
  size_t Lt = Result.find('<');
  if (Lt != std::string::npos && Result.find('>') != std::string::npos) {
    size_t Gt = Result.find('>', Lt + 1);
    Result = Result.substr(Lt + 1, Gt == std::string::npos ? std::string::npos : Gt - Lt - 1);
  }
  return Result;
}
