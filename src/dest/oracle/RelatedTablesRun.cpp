#include "dest/oracle/RelatedTablesRun.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/RelatedTablesWriter.h"
#include "dest/oracle/SqlWriter.h"
#include "dest/oracle/TableDestOptions.h"
#include "dest/oracle/UniDBWriter.h"
#include "engine/run/BreakableCall.h"
#include "engine/run/ConvertStatus.h"
#include "engine/run/RunSummary.h"
#include "engine/session/ConvertItem.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "source/XmlReader.h"
#include "source/XmlRecordShaper.h"
#include "source/XmlSourceOptions.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

//! The XML bad-record file, created with the first rejected record.
class TRelatedBadFile {
public:
  explicit TRelatedBadFile(std::string FileName) : FFileName(std::move(FileName)) {}
  ~TRelatedBadFile() {
    try {
      Finish();
    } catch (const std::exception& E) {
      TLog::Global().Error(E.what());
    }
  }
  void Write(const std::string& Table, const std::string& Message, const std::string& Record) {
    if (!FOut.is_open()) {
      FOut.open(FFileName, std::ios::binary | std::ios::trunc);
      FOut << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << RELATED_BAD_FILE_ROOT << ">\n";
    }
    // "--" may not stand inside a comment.
    FOut << "<!-- table " << TextUtil::ReplaceAll(Table, "--", "- -") << ": "
         << TextUtil::ReplaceAll(TextUtil::ReplaceAll(Message, "--", "- -"), "\r\n", " ") << " -->\n"
         << Record << "\n";
    FOut.flush();
    if (!FOut) throw EInOutError("Bad-record file \"" + FFileName + "\" can not be written");
  }
  void Finish() {
    if (!FOut.is_open()) return;
    FOut << "</" << RELATED_BAD_FILE_ROOT << ">\n";
    FOut.close();
    if (!FOut) throw EInOutError("Bad-record file \"" + FFileName + "\" can not be completed");
  }
  const std::string& FileName() const { return FFileName; }
  bool Used() const { return FOut.is_open() || fs::exists(FFileName); }

private:
  std::string FFileName;
  std::ofstream FOut;
};

std::string RecordText(pugi::xml_node Node) {
  std::ostringstream S;
  Node.print(S, "", pugi::format_raw);
  return S.str();
}

//! The item's source and destination as a related-tables load needs them, the item prepared.
struct TRelatedTarget {
  TXmlSourceOptions* Source = nullptr;
  TTableDestOptions* Dest = nullptr;
  TConnection* Connection = nullptr;
  //! The SQL script the statements go to instead of the database; null for a load.
  TSqlWriter* Script = nullptr;
};

TRelatedTarget PrepareRelated(TConvertItem& Item) {
  TRelatedTarget T;
  T.Source = dynamic_cast<TXmlSourceOptions*>(Item.SourceOptions);
  T.Dest = dynamic_cast<TTableDestOptions*>(Item.DestOptions);
  if (!T.Source) throw EConvertError("Related tables are read from an XML source only");
  if (!T.Dest) throw EConvertError("Related tables are loaded into database tables only");
  // Refused before anything is read or written, rather than loading without the history asked for.
  if (T.Dest->TableOptions().LoadHistory && !T.Dest->TableOptions().SaveToSql)
    throw EConvertError("LoadHistory=1 is not kept for a load of related tables yet: remove it from [Load] to load "
                        "this session; nothing was loaded.");
  Item.Prepare();
  // A script is built from the tables as the server describes them: the connection is needed too.
  auto* DBWriter = dynamic_cast<TUniDBWriter*>(T.Dest->DBWriter());
  T.Connection = DBWriter ? DBWriter->Connection() : nullptr;
  if (!T.Connection && T.Dest->TableStruct().ObjectFactory())
    T.Connection = T.Dest->TableStruct().ObjectFactory()->GetConnection();
  if (!T.Connection) throw EConvertError("Related tables need a database connection");
  const TDestTableOptions& Table = T.Dest->TableOptions();
  if (Table.SaveToSql && !Table.SaveToSqlFile.empty()) T.Script = T.Dest->SqlWriter();
  const TXmlReader& Xml = T.Source->XmlReader();
  if (!Xml.RecordOn().empty())
    throw EConvertError("Record On (" + Xml.RecordOn() + ") and related tables exclude each other: a child element "
                        "that has rows of its own is a related table");
  return T;
}

//! The run's summary line in the form a one-table run ends with, counted in records (each loaded
//! whole into every table it has rows for).
std::string RelatedRunSummary(const TRelatedTablesRunResult& Result, TLoadType LoadType, const std::string& BadFile,
                              double StartTime) {
  TConvertStatus Status;
  Status.BadFileName = BadFile;
  Status.StartTime = StartTime;
  Status.EndTime = TConvertStatus::TickCount();
  Status.ConvertedRows = static_cast<int>(std::min<int64_t>(Result.Converted, INT32_MAX));
  Status.FailedRows = static_cast<int>(std::min<int64_t>(Result.Rejected, INT32_MAX));
  switch (LoadType) {
    case TLoadType::Update:
      Status.Outcome.Kind = TWriteOutcome::TKind::Updates;
      Status.Outcome.Updated = Result.Converted;
      Status.Outcome.Unmatched = Result.Unmatched;
      break;
    case TLoadType::Upsert:
      Status.Outcome.Kind = TWriteOutcome::TKind::Merges;
      break;
    default:
      Status.Outcome.Kind = TWriteOutcome::TKind::Inserts;
      break;
  }
  return RunSummaryText(Status);
}

//! The child tables whose element path matches nothing in the records sampled from the file Xml
//! has opened: before the run's load has started (the session's samples are this file's) such a
//! table is refused, raising EConvertError before anything is written; once it has started (every
//! path matched in an earlier file's samples), each is a warning, answered.
std::vector<std::string> CheckChildPaths(const TXmlReader& Xml, const TRelatedTablesOptions& Options, bool LoadStarted) {
  const std::vector<pugi::xml_node>& Samples = Xml.SampleRecordNodes();
  if (Samples.empty() || Xml.RecordCount() == 0) return {};
  TXmlRecordShaper Shaper(Options);
  std::vector<std::string> Texts = Shaper.UnmatchedTables(Samples);
  if (Texts.empty() || LoadStarted) return Texts;
  throw EConvertError(TextUtil::Join(Texts, "\r\n") + "\r\nFile \"" + Xml.FileName() +
                      "\" is refused: nothing was written.");
}

}  // namespace

void StartRelatedTablesLoad(TConvertItem& Item) {
  const TRelatedTarget Target = PrepareRelated(Item);
  TRelatedTablesWriter Writer(*Target.Connection, *Item.RelatedTablesOptions, Target.Dest->TableStruct(),
                              Target.Dest->TableStruct().ObjectFactory());
  Writer.Check();
  CheckChildPaths(Target.Source->XmlReader(), *Item.RelatedTablesOptions, false);
  // A script never touches the tables: each script empties them itself for Replace (below).
  if (Target.Script) return;
  // A Stop that came while the load was prepared leaves every table as it was; so does one that
  // breaks a delete (they all go back).
  if (Writer.Empties() && BreakScopeStopRequested()) throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
  try {
    Writer.Start();
  } catch (const EWriteCancelled& E) {
    TLog::Global().Info(std::string("Related tables' emptying broken: ") + E.what());
    throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
  }
}

TRelatedTablesRunResult RunRelatedTables(TConvertItem& Item, TRelatedItemRun& Run) {
  const double StartTime = TConvertStatus::TickCount();
  const TRelatedTarget Target = PrepareRelated(Item);
  const auto& Out = Run.Out;
  TXmlReader& Xml = Target.Source->XmlReader();
  TDataReader* Reader = Item.DataReader();
  const TRelatedTablesOptions& Options = *Item.RelatedTablesOptions;

  TRelatedTablesWriter Writer(*Target.Connection, Options, Target.Dest->TableStruct(),
                              Target.Dest->TableStruct().ObjectFactory());
  TSqlWriter* Script = Target.Script;
  if (Script) Writer.SetScriptSink([Script](const std::string& Statement) { Script->WriteStatement(Statement); });
  Writer.Check();
  const int Fields = Target.Dest->TableStruct().FieldNames().Count();

  Reader->Open();
  // A child path that finds nothing in the file's first records (a typo, a renamed element) would
  // leave its table empty, and Replace would have emptied it.
  const std::vector<std::string> PathWarnings = CheckChildPaths(Xml, Options, Run.LoadStarted);
  for (const std::string& W : PathWarnings) {
    TLog::Global().Warn(W);
    Out("Warning: " + W);
  }
  std::string BadName = Xml.BadFileName();
  BadName = BadName.substr(0, BadName.size() - fs::path(BadName).extension().string().size());
  if (TextUtil::EndsText("_bad", BadName)) BadName.resize(BadName.size() - 4);
  TRelatedBadFile Bad(BadName + RELATED_BAD_FILE_SUFFIX);
  Writer.SetRejectHandler([&](const TRelatedTablesWriter::TRecord& R, const std::string& Table, const std::string& Message) {
    Out("Record " + std::to_string(R.RecordNo) + " rejected, table " + Table + ": " + Message);
    Bad.Write(Table, Message, R.Source);
  });
  // The script file is opened once everything is checked (an existing one is kept as ".bak").
  struct TScriptFile {
    TSqlWriter* Writer;
    ~TScriptFile() {
      try {
        if (Writer) Writer->AfterWork();
      } catch (const std::exception& E) {
        TLog::Global().Error(E.what());
      }
    }
  } ScriptFile{Script};
  if (Script) {
    // Every script is whole on its own: it starts with Replace's deletes.
    Script->OpenScript();
    Writer.Start();
  }
  TRelatedTablesRunResult Result;
  // A Stop that broke the batch being written (or Replace's emptying) ends the item as stopped; the
  // batch's records are neither loaded nor rejected.
  bool Cancelled = false;
  if (!Script && !Run.LoadStarted) {
    // The file is read and checked (a file that is not well-formed is refused by Open): only now,
    // once, does the run's load start, unless a Stop came meanwhile (the survey of a large file
    // takes its time).
    try {
      if (Writer.Empties() && ((Run.StopRequested && Run.StopRequested()) || BreakScopeStopRequested()))
        throw EWriteCancelled(STOPPED_BEFORE_EMPTYING, 0);
      Writer.Start();
      Run.LoadStarted = true;
    } catch (const EWriteCancelled& E) {
      Result.Stopped = Cancelled = true;
      Out(STOPPED_BEFORE_EMPTYING);
      TLog::Global().Info(std::string("Related tables' emptying broken: ") + E.what());
    }
  }

  TXmlRecordShaper Shaper(Options);
  const auto WriteCancellable = [&](const std::function<void()>& Write) {
    try {
      Write();
      return true;
    } catch (const EWriteCancelled& E) {
      Result.Stopped = Cancelled = true;
      Out("Stopped during a write: the " + std::to_string(E.CancelledRows()) +
          " record(s) of its batch were rolled back and are not counted");
      TLog::Global().Info(std::string("Related tables' batch broken: ") + E.what());
      return false;
    }
  };
  const int Rows = Reader->RowCount();
  if (Rows > 0) Reader->GotoIndex(1);
  if (Run.ProgressStart) Run.ProgressStart(Rows);
  int Done = 0;
  for (int No = 1; No <= Rows && !Cancelled; ++No) {
    // The executor's stop test, before every record as in the record loop. The batch in hand is still
    // written whole below.
    if (Run.StopRequested && Run.StopRequested()) {
      Result.Stopped = true;
      break;
    }
    TRelatedTablesWriter::TRecord Record;
    Record.RecordNo = No;
    pugi::xml_node Node = Xml.CurrentRecordNode();
    Record.Source = RecordText(Node);
    try {
      Record.Values.reserve(static_cast<size_t>(Fields));
      for (int F = 0; F < Fields; ++F) Record.Values.push_back(Reader->FilteredValue(F));
      Shaper.Shape(Node, Record.Rows);
    } catch (const std::exception& E) {
      Out("Record " + std::to_string(No) + " rejected: " + E.what());
      Bad.Write("(none)", E.what(), Record.Source);
      ++Result.Rejected;
      Done = No;
      if (Run.Progress) Run.Progress(Done);
      if (No < Rows) Reader->Next();
      continue;
    }
    if (!WriteCancellable([&] { Writer.Add(std::move(Record)); })) break;
    Done = No;
    if (Run.Progress) Run.Progress(Done);
    if (No < Rows) Reader->Next();
  }
  // After a Stop before a record, the batch in hand is written whole (a Stop that came before a call
  // does not break it).
  if (!Cancelled) WriteCancellable([&] { Writer.Flush(); });
  if (Run.ProgressEnd) Run.ProgressEnd(Done);
  // Every record read: the file must still be the one surveyed (a record appended, a tail rewritten
  // in place read as neither version). What was written stays, counted below; the item fails.
  std::string Changed;
  if (!Result.Stopped && Rows > 0 && Done == Rows) {
    try {
      Xml.CheckUnchanged();
    } catch (const ESourceChanged& E) {
      Changed = std::string(E.what()) + "; the records after record " + std::to_string(Done) + " were not loaded.";
    }
  }
  if (Script) {
    Script->FlushStream();
    ScriptFile.Writer = nullptr;
    Script->AfterWork();
  }
  Bad.Finish();
  Reader->Close();
  Result.Converted = Writer.RecordsWritten();
  Result.Rejected += Writer.RecordsRejected();
  Result.Unmatched = Writer.RecordsUnmatched();
  const std::string Rejected = std::to_string(Result.Rejected) + " rejected" +
                               (Result.Rejected > 0 ? " (kept in " + Bad.FileName() + ")" : std::string());
  // The closing line (the wizard's message) carries the warnings too.
  const std::string Warned =
      PathWarnings.empty() ? std::string()
                           : "; warning: " + std::to_string(PathWarnings.size()) + " related table" +
                                 (PathWarnings.size() == 1 ? "'s element matches" : "s' elements match") +
                                 " nothing in the records sampled from this file";
  if (Script) {
    // Nothing was loaded: the script holds the statements, and whether a keyed record matches is
    // known only when the script runs.
    for (int T = 0; T < Writer.TableCount(); ++T)
      Out("Table " + Writer.TableName(T) + ": " + std::to_string(Writer.RowsWritten(T)) + " rows in the script");
    Out(std::to_string(Result.Converted) + " records written to the script " + Script->FileName() + " for " +
        std::to_string(Writer.TableCount()) + " tables, " + Rejected + Warned);
    return Result;
  }
  for (int T = 0; T < Writer.TableCount(); ++T) {
    if (!Writer.Keyed()) {
      Out("Table " + Writer.TableName(T) + ": " + std::to_string(Writer.RowsWritten(T)) + " rows");
      continue;
    }
    // A record sent again replaces its rows: the inserted rows are what the table gained, so the
    // counts add up to what the table holds.
    const int64_t Replaced = Writer.RowsReplaced(T);
    Out("Table " + Writer.TableName(T) + ": inserted " + std::to_string(Writer.RowsWritten(T) - Replaced) +
        ", replaced " + std::to_string(Replaced) +
        (T > 0 ? ", old rows deleted " + std::to_string(Writer.RowsDeleted(T)) : std::string()));
  }
  Out(std::to_string(Result.Converted) + " records loaded into " + std::to_string(Writer.TableCount()) + " tables, " +
      Rejected + (Writer.Keyed() ? ", " + std::to_string(Result.Unmatched) + " matched no row" : std::string()) +
      Warned);
  Out(RelatedRunSummary(Result, Target.Dest->TableOptions().LoadType, Bad.FileName(), StartTime));
  Result.Failure = Changed;
  return Result;
}
