/*
 * Keeps the destination-table settings in three parts (schema options, table options and the base
 * options' field map), each saved, loaded and compared through its own static table of session
 * keys. From them it builds a table structure and chooses a writer. Load reads the schema first
 * and copies it into the table options; AfterLoad then clears and refills the structure from the
 * table and gives field-map names the table's column spelling. SelectWriter points the current
 * writer at either the script writer or the database writer, handing each the structure.
 * ItemHistory builds a load-history recorder lazily and rebuilds it whenever its settings change.
 */
#include "dest/oracle/TableDestOptions.h"

#include "db/Connection.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/LoadHistoryRecorder.h"
#include "dest/oracle/SqlWriter.h"
#include "dest/oracle/UniDBWriter.h"
#include "logon/DBLogon.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"
#include "typing/DateFormatMatcher.h"

using namespace TextUtil;

namespace {

// The data format that InitFieldsFromTable gives every field it adds.
const char* const AUTO_DETECT_FORMAT = "auto detect";

}  // namespace

// ---- TDestSchemaOptions ----

TDestSchemaOptions::TDestSchemaOptions() {
  // The schema is read only when the factory, its dictionary and its connection all exist and the
  // connection is open; otherwise Schema stays empty.
  TDBObjectFactory* Factory = DestDBObjectFactory();
  if (Factory && Factory->GetDictionary() && Factory->GetConnection() && Factory->GetConnection()->Connected())
    Schema = Factory->GetDictionary()->GetCurrentSchema();
}

const TIniKeys<TDestSchemaOptions>& TDestSchemaOptions::Keys() {
  static const TIniKeys<TDestSchemaOptions> KEYS = {
      IniKeys::Text("DestSchema", &TDestSchemaOptions::Schema).Or("Schema"),
  };
  return KEYS;
}

void TDestSchemaOptions::Save(TMyIniFile& Ini, const std::string& Section) { SaveKeys(Keys(), *this, Ini, Section); }

void TDestSchemaOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
}

bool TDestSchemaOptions::SameAs(const TDataConvertModel& Other) const {
  // A model of any other type compares unequal.
  const auto* O = dynamic_cast<const TDestSchemaOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

// ---- TDestTableOptions ----

const TIniKeys<TDestTableOptions>& TDestTableOptions::Keys() {
  static const TIniKeys<TDestTableOptions> KEYS = {
      IniKeys::Text("DestTable", &TDestTableOptions::Table).Or("Table"),
      // Stored as its number; a number out of range or a name is refused rather than read as Append.
      IniKeys::Custom<TDestTableOptions>(
          "LoadType",
          {[](const TDestTableOptions& O, TMyIniFile& Ini, const std::string& Section) {
             Ini.WriteInteger(Section, "LoadType", static_cast<int>(O.LoadType));
           },
           [](TDestTableOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             O.LoadType = static_cast<TLoadType>(Ini.ReadRangedInteger(Section, "LoadType", 0, 0, LOAD_TYPE_COUNT - 1));
           },
           [](const TDestTableOptions& A, const TDestTableOptions& B) { return A.LoadType == B.LoadType; }}),
      // Written for Update and Upsert only; any other load type removes a key left from before.
      IniKeys::Custom<TDestTableOptions>(
          "UpdateKey",
          {[](const TDestTableOptions& O, TMyIniFile& Ini, const std::string& Section) {
             if (IsKeyedLoad(O.LoadType))
               Ini.WriteString(Section, "UpdateKey", O.UpdateKey);
             else
               Ini.DeleteKey(Section, "UpdateKey");
           },
           [](TDestTableOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             // Read whatever the load type is; only Save ties the key to keyed loads.
             O.UpdateKey = Ini.ReadString(Section, "UpdateKey", "");
           },
           [](const TDestTableOptions& A, const TDestTableOptions& B) { return A.UpdateKey == B.UpdateKey; }}),
      IniKeys::Bool("SaveToSql", &TDestTableOptions::SaveToSql),
      IniKeys::Text("SaveToSqlFile", &TDestTableOptions::SaveToSqlFile),
      IniKeys::Text("SqlToSqlEncoding", &TDestTableOptions::SqlToSqlEncoding),
      // The load history: written only when set, so that older sessions read and save as before.
      IniKeys::Bool("LoadHistory", &TDestTableOptions::LoadHistory).WhenSet(),
      IniKeys::Custom<TDestTableOptions>(
          "HistoryTable",
          {[](const TDestTableOptions& O, TMyIniFile& Ini, const std::string& Section) {
             // An empty name writes nothing and, unlike UpdateKey, leaves a key already in the
             // section in place.
             if (!O.HistoryTable.empty()) Ini.WriteString(Section, "HistoryTable", O.HistoryTable);
           },
           [](TDestTableOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             const std::string Text = Trim(Ini.ReadString(Section, "HistoryTable", ""));
             std::string Schema, Table, Why;
             // The trimmed text is only checked here; the parsed schema and table are thrown away
             // and the text is stored as it is.
             if (!Text.empty() && !ParseHistoryTableName(Text, Schema, Table, Why))
               throw EConvertError("Invalid value \"" + Text + "\" of key \"HistoryTable\" in section [" + Section +
                                   "] of \"" + Ini.FileName() + "\": " + Why +
                                   "; allowed is a table name or schema.table, each a letter followed by letters, "
                                   "digits, \"_\", \"$\" or \"#\".");
             O.HistoryTable = Text;
           },
           [](const TDestTableOptions& A, const TDestTableOptions& B) { return A.HistoryTable == B.HistoryTable; }}),
      IniKeys::Bool("Reload", &TDestTableOptions::Reload).WhenSet(),
  };
  return KEYS;
}

void TDestTableOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  SaveKeys(Keys(), *this, Ini, Section);
}

void TDestTableOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
  // Set on every Load from the file being read; ItemHistory puts it into both the recorder's
  // settings and its key.
  SessionFile = Ini.FileName();
}

bool TDestTableOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TDestTableOptions*>(&Other);
  // Schema is compared directly because it is not among this class's keys; it is filled from the
  // schema options.
  return O && O->Schema == Schema && SameKeys(Keys(), *this, *O);
}

// ---- TTableDestOptions ----

TTableDestOptions::TTableDestOptions()
    : FSchemaOptions(std::make_unique<TDestSchemaOptions>()),
      FTableOptions(std::make_unique<TDestTableOptions>()),
      FTableStruct(std::make_unique<TDBTableStruct>()),
      FObjectFactory(DestDBObjectFactory()) {
  // The table options carry their own copy of the schema, which Load sets again after reading.
  FTableOptions->Schema = FSchemaOptions->Schema;
  FTableStruct->SetObjectFactory(FObjectFactory);
  // The matcher reads the structure, so the structure must exist first; the base options get only
  // a pointer, and ownership stays in FMatcher.
  FMatcher = std::make_unique<TTableDateFormatMatcher>(FTableStruct.get());
  SetDateFormatMatcher(FMatcher.get());
  CreateWriters();
}

TTableDestOptions::~TTableDestOptions() { FreeWriters(); }

void TTableDestOptions::CreateWriters() {
  // Without a convert factory FDBWriter stays null, which SelectWriter and UseOwnConnection later
  // refuse with an exception.
  if (TDBConvertObjectFactory* Convert = DestDBConvertObjectFactory()) FDBWriter = Convert->CreateWriter();
  FSqlWriter = std::make_unique<TSqlWriter>();
}

void TTableDestOptions::FreeWriters() {
  TDestOptions::FreeWriters();
  FDBWriter.reset();
  FSqlWriter.reset();
}

std::string TTableDestOptions::FieldMapText() const {
  std::string Text;
  for (int i = 0; i < FieldCount(); ++i) {
    if (i > 0) Text += "|";
    const std::string Name = FieldName(i);
    // The type part comes from the structure's column types. For example, fields A (type NUMBER,
    // no format, no null-if) and B (type DATE, format YYYY-MM-DD, null-if X) give
    // "A*NUMBER**|B*DATE*YYYY-MM-DD*X".
    Text += Name + "*" + FTableStruct->ColumnDBTypes().Values(Name) + "*" + FieldFormat(i) + "*" + FieldNullIf(i);
  }
  return Text;
}

void TTableDestOptions::ParseFieldMapText(const std::string& Text) {
  std::string Separator = "*";
  // "*" wins whenever the text contains one; otherwise "," is tried before "#", so
  // "A,NUMBER,,|B,DATE,YYYY,X" is split on ","; with none of them the separator stays "*", every
  // entry is one part, and parsing raises.
  if (Text.find('*') == std::string::npos) {
    for (const char* Candidate : {",", "#"})
      if (Text.find(Candidate) != std::string::npos) {
        Separator = Candidate;
        break;
      }
  }
  // The map is cleared before parsing, so an entry that raises leaves the entries before it in the
  // map.
  ClearFields();
  for (const std::string& Entry : Split(Text, "|")) {
    const std::vector<std::string> Parts = Split(Entry, Separator);
    if (Parts.size() < 3) throw Exception("TTableDestOptions.LoadFromFile, Parse Fields Error.");
    TDestItemInfo Info;
    Info.FieldName = Parts[0];
    // With three parts they are name, type and null-if, with no format; with more, part three is
    // the format and part four the null-if, and any further parts are ignored. The type part is
    // never read.
    if (Parts.size() == 3) {
      Info.NullIf = Parts[2];
    } else {
      Info.DataFormat = Parts[2];
      Info.NullIf = Parts[3];
    }
    AddFieldRaw(Info);
  }
}

const TIniKeys<TTableDestOptions>& TTableDestOptions::Keys() {
  static const TIniKeys<TTableDestOptions> KEYS = {
      // The field map; each entry's column type comes from the table structure and is not read back.
      IniKeys::Custom<TTableDestOptions>(
          "DestFields",
          {[](const TTableDestOptions& O, TMyIniFile& Ini, const std::string& Section) {
             Ini.WriteString(Section, "DestFields", O.FieldMapText());
           },
           [](TTableDestOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             // DestFields first, then Fields; when both are empty the existing map is kept rather
             // than cleared, since ParseFieldMapText is not called.
             std::string Fields = Ini.ReadString(Section, "DestFields", "");
             if (Fields.empty()) Fields = Ini.ReadString(Section, "Fields", "");
             if (!Fields.empty()) O.ParseFieldMapText(Fields);
           },
           [](const TTableDestOptions& A, const TTableDestOptions& B) { return A.TDestOptions::SameAs(B); }}),
  };
  return KEYS;
}

void TTableDestOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  FSchemaOptions->Save(Ini, Section);
  FTableOptions->Save(Ini, Section);
  SaveKeys(Keys(), *this, Ini, Section);
}

void TTableDestOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  FSchemaOptions->Load(Ini, Section);
  FTableOptions->Load(Ini, Section);
  // The schema options are read before the table options so that their schema can overwrite the
  // table options' copy, which has no key of its own.
  FTableOptions->Schema = FSchemaOptions->Schema;
  LoadKeys(Keys(), *this, Ini, Section);
}

bool TTableDestOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TTableDestOptions*>(&Other);
  return O && FSchemaOptions->SameAs(*O->FSchemaOptions) && FTableOptions->SameAs(*O->FTableOptions) &&
         SameKeys(Keys(), *this, *O);
}

void TTableDestOptions::AfterLoad() {
  // Cleared even when no table is named, so a blank Table leaves an empty structure.
  FTableStruct->Clear();
  if (Trim(FTableOptions->Table).empty()) return;
  FTableStruct->SetSchema(FTableOptions->Schema);
  FTableStruct->SetTable(FTableOptions->Table);
  FTableStruct->SetLoadType(FTableOptions->LoadType);
  FTableStruct->SetUpdateKey(FTableOptions->UpdateKey);
  FTableStruct->FillStruct();
  // Without a field map the structure keeps what FillStruct gave it, and no names are changed.
  if (FieldCount() == 0) return;
  // Field-map names take the table's spelling of the column when they differ only in letter case,
  // so that statements and field types name the real column.
  const TStringList& Columns = FTableStruct->AllColumns();
  auto ColumnName = [&Columns](const std::string& Name) {
    const int At = Columns.IndexOf(Name);
    // A name not found among the columns is kept as written.
    return At >= 0 ? Columns.Strings(At) : Name;
  };
  TStringList Names, Formats, NullIfs;
  for (int i = 0; i < FieldCount(); ++i) {
    const std::string Name = ColumnName(FieldName(i));
    Names.Add(Name);
    // Empty formats and null-if texts are left out, so these lists hold only the fields that have
    // them, keyed by the column spelling; for example field "id" with column "ID" and format
    // "YYYY" gives the entry "ID=YYYY".
    if (!FieldFormat(i).empty()) Formats.SetValue(Name, FieldFormat(i));
    if (!FieldNullIf(i).empty()) NullIfs.SetValue(Name, FieldNullIf(i));
  }
  FTableStruct->SetFieldNames(Names);
  // Both lists replace the structure's lists whole.
  FTableStruct->DateFormats() = Formats;
  FTableStruct->NullIfTexts() = NullIfs;
}

std::string TTableDestOptions::GetDescription() const {
  std::string Text = TDestOptions::GetDescription();
  Text += "\r\nSelected Fields:\r\n";
  const auto& Types = FTableStruct->FieldTypes();
  for (const std::string& Name : FTableStruct->FieldNames().Items()) {
    const auto It = Types.find(Name);
    // A selected field without an entry in FieldTypes shows as "NAME=" with nothing after it.
    Text += Name + "=" + (It == Types.end() ? std::string() : FieldTypeName(It->second)) + "\r\n";
  }
  Text += "\r\nTable Columns:\r\n";
  for (const std::string& Name : FTableStruct->AllColumns().Items())
    Text += Name + "=" + FTableStruct->ColumnDBTypes().Values(Name) + "\r\n";
  return Text;
}

void TTableDestOptions::SelectWriter() {
  // Script output needs both SaveToSql and a file name; SaveToSql with an empty name falls through
  // to the database writer.
  if (FTableOptions->SaveToSql && !FTableOptions->SaveToSqlFile.empty()) {
    FSqlWriter->SetFileName(FTableOptions->SaveToSqlFile);
    FSqlWriter->SetScriptEncoding(FTableOptions->SqlToSqlEncoding);
    FSqlWriter->SetTableStruct(FTableStruct.get());
    FCurrentWriter = FSqlWriter.get();
    return;
  }
  if (!FDBWriter) throw Exception("No database writer: the destination is not logged on");
  auto* Writer = dynamic_cast<TDBWriter*>(FDBWriter.get());
  // Reached when the writer the factory made is not a TDBWriter.
  if (!Writer) RaiseCastError("TObject", "TDBWriter", FDBWriter.get());
  auto* UniWriter = dynamic_cast<TUniDBWriter*>(Writer);
  // Only a TUniDBWriter with no connection yet gets the factory's connection, so one set by
  // UseOwnConnection is kept.
  if (UniWriter && !UniWriter->Connection() && FObjectFactory) UniWriter->SetConnection(FObjectFactory->GetConnection());
  Writer->SetTableStruct(FTableStruct.get());
  FCurrentWriter = FDBWriter.get();
}

bool TTableDestOptions::NeedConvert() const { return true; }

std::string TTableDestOptions::GetDestDescription() const {
  std::string Db;
  // Db stays empty without a factory, logon or connection. The schema is trimmed but the table is
  // not: schema " S " and table "T" give "DB: , Table: S.T".
  if (FObjectFactory && FObjectFactory->GetLogon() && FObjectFactory->GetConnection())
    Db = FObjectFactory->GetLogon()->ServerText(*FObjectFactory->GetConnection());
  const std::string Schema = Trim(FTableOptions->Schema);
  return "DB: " + Db + ", Table: " + (Schema.empty() ? "" : Schema + ".") + FTableOptions->Table;
}

std::string TTableDestOptions::GetDestName() const { return Trim(FTableOptions->Table); }

std::string TTableDestOptions::ParallelRefusal() const {
  // Empty means parallel runs are allowed; otherwise the text is a reason, such as "an " followed
  // by the load type's name.
  if (FTableOptions->SaveToSql) return "statements go to one SQL file";
  if (IsKeyedLoad(FTableOptions->LoadType)) return std::string("an ") + LoadTypeName(FTableOptions->LoadType) + " load";
  return "";
}

void TTableDestOptions::UseOwnConnection() {
  auto* Writer = dynamic_cast<TUniDBWriter*>(FDBWriter.get());
  const TConnection* Logged = FObjectFactory ? FObjectFactory->GetConnection() : nullptr;
  if (!Writer || !Logged) throw Exception("No database writer: the destination is not logged on");
  // Copies each connection setting shown from the logged-on connection, with the login prompt off,
  // and opens it before the writer switches; if Open throws, the writer keeps its old connection.
  auto Own = std::make_unique<TConnection>();
  Own->SetLoginPrompt(false);
  Own->SetProviderName(Logged->ProviderName());
  Own->SetServer(Logged->Server());
  Own->SetPort(Logged->Port());
  Own->SetUsername(Logged->Username());
  Own->SetPassword(Logged->Password());
  Own->SetDatabase(Logged->Database());
  Own->SpecificOptions() = Logged->SpecificOptions();
  Own->Open();
  Writer->SetConnection(Own.get());
  // Moved in last, so an own connection made by an earlier call is destroyed only after the writer
  // points at the new one.
  FOwnConnection = std::move(Own);
}

TItemHistory* TTableDestOptions::ItemHistory() {
  const TDestTableOptions& O = *FTableOptions;
  // No history for script output or when LoadHistory is off, and a recorder made earlier is
  // dropped.
  if (!O.LoadHistory || O.SaveToSql) {
    FHistory.reset();
    FHistoryKey.clear();
    return nullptr;
  }
  // The key joins the settings that shape the recorder with newlines, for example "H\n1\nrun.ini";
  // a change in any of them makes a new recorder, while the same key reuses the one made before.
  const std::string Key = O.HistoryTable + '\n' + (O.Reload ? "1" : "0") + '\n' + O.SessionFile;
  if (!FHistory || Key != FHistoryKey) {
    TLoadHistorySettings Settings;
    std::string Why;
    // A history table name that fails to parse raises; an empty name leaves Settings' schema and
    // table as the settings type makes them.
    if (!O.HistoryTable.empty() && !ParseHistoryTableName(O.HistoryTable, Settings.Schema, Settings.Table, Why))
      throw EConvertError("HistoryTable: " + Why);
    // Without a schema of its own the history lives in the destination's schema.
    if (Settings.Schema.empty()) Settings.Schema = Trim(O.Schema);
    Settings.Reload = O.Reload;
    Settings.SessionFile = O.SessionFile;
    // The recorder gets callbacks, not values: on each call the connection prefers the writer's
    // own connection and falls back to the factory's, and the schema and table are those of the
    // structure at that moment.
    FHistory = std::make_unique<TLoadHistoryRecorder>(
        std::move(Settings),
        [this]() -> TConnection* {
          const auto* Writer = dynamic_cast<const TUniDBWriter*>(FDBWriter.get());
          TConnection* C = Writer ? Writer->Connection() : nullptr;
          return C ? C : (FObjectFactory ? FObjectFactory->GetConnection() : nullptr);
        },
        [this] { return FTableStruct->Schema(); }, [this] { return FTableStruct->Table(); });
    FHistoryKey = Key;
  }
  return FHistory.get();
}

void TTableDestOptions::InitFieldsFromTable() {
  // Adds one field per table column in column order, each with the auto detect format; the fields
  // already in the map are not cleared first.
  for (const std::string& Column : FTableStruct->AllColumns().Items()) {
    TDestItemInfo Info;
    Info.FieldName = Column;
    Info.DataFormat = AUTO_DETECT_FORMAT;
    AddField(Info);
  }
}
