#include "dest/oracle/RelatedTablesRun.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dest/oracle/DBTableStruct.h"
#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/RelatedTablesWriter.h"
#include "dest/oracle/SqlWriter.h"
#include "dest/oracle/TableDestOptions.h"
#include "dest/oracle/UniDBWriter.h"
#include "engine/run/IterativeConverter.h"
#include "engine/session/ConvertItem.h"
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

}  // namespace

TRelatedTablesRunResult RunRelatedTables(TConvertItem& Item, const std::function<void(const std::string&)>& Out,
                                         const std::atomic<bool>& Stop) {
  auto* Source = dynamic_cast<TXmlSourceOptions*>(Item.SourceOptions);
  auto* Dest = dynamic_cast<TTableDestOptions*>(Item.DestOptions);
  if (!Source) throw EConvertError("Related tables are read from an XML source only");
  if (!Dest) throw EConvertError("Related tables are loaded into database tables only");
  Item.Prepare();
  // A script is built from the tables as the server describes them: the connection is needed too.
  auto* DBWriter = dynamic_cast<TUniDBWriter*>(Dest->DBWriter());
  TConnection* Connection = DBWriter ? DBWriter->Connection() : nullptr;
  if (!Connection && Dest->TableStruct().ObjectFactory()) Connection = Dest->TableStruct().ObjectFactory()->GetConnection();
  if (!Connection) throw EConvertError("Related tables need a database connection");
  TSqlWriter* Script = Dest->TableOptions().SaveToSql && !Dest->TableOptions().SaveToSqlFile.empty() ? Dest->SqlWriter() : nullptr;
  TXmlReader& Xml = Source->XmlReader();
  if (!Xml.RecordOn().empty())
    throw EConvertError("Record On (" + Xml.RecordOn() + ") and related tables exclude each other: a child element "
                        "that has rows of its own is a related table");
  TDataReader* Reader = Item.DataReader();
  const TRelatedTablesOptions& Options = *Item.RelatedTablesOptions;

  TRelatedTablesWriter Writer(*Connection, Options, Dest->TableStruct(), Dest->TableStruct().ObjectFactory());
  if (Script) Writer.SetScriptSink([Script](const std::string& Statement) { Script->WriteStatement(Statement); });
  Writer.Check();
  const int Fields = Dest->TableStruct().FieldNames().Count();

  Reader->Open();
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
  if (Script) Script->OpenScript();
  Writer.Start();

  TXmlRecordShaper Shaper(Options);
  TRelatedTablesRunResult Result;
  const int Rows = Reader->RowCount();
  if (Rows > 0) Reader->GotoIndex(1);
  for (int No = 1; No <= Rows; ++No) {
    // As the record loop does before every record: a Stop (on the command line, SIGTERM's request)
    // reaches the executor here. The batch in hand is still written whole below.
    ProcessPendingMessages();
    if (Stop.load()) {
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
      if (No < Rows) Reader->Next();
      continue;
    }
    Writer.Add(std::move(Record));
    if (No < Rows) Reader->Next();
  }
  Writer.Flush();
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
  if (Script) {
    // Nothing was loaded: the script holds the statements, and whether a keyed record matches is
    // known only when the script runs.
    for (int T = 0; T < Writer.TableCount(); ++T)
      Out("Table " + Writer.TableName(T) + ": " + std::to_string(Writer.RowsWritten(T)) + " rows in the script");
    Out(std::to_string(Result.Converted) + " records written to the script " + Script->FileName() + " for " +
        std::to_string(Writer.TableCount()) + " tables, " + Rejected);
    return Result;
  }
  for (int T = 0; T < Writer.TableCount(); ++T)
    Out("Table " + Writer.TableName(T) + ": " + std::to_string(Writer.RowsWritten(T)) + " rows");
  Out(std::to_string(Result.Converted) + " records loaded into " + std::to_string(Writer.TableCount()) + " tables, " +
      Rejected + (Writer.Keyed() ? ", " + std::to_string(Result.Unmatched) + " matched no row" : std::string()));
  return Result;
}
