/*
 * Declares the history and claim tables in code and brings the database in line with them:
 * ParseHistoryTableName checks and upper-cases a session's name, Prepare fills in a missing schema
 * and then prepares the history table and the claim table in that order, and Read fetches one
 * history row by its unique pair. Every identifier goes into SQL quoted, so schema and table must
 * already be spelled as the dictionary stores them.
 */
#include "dest/oracle/LoadHistory.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! What a constraint's name adds to its table's.
constexpr const char* UNIQUE_SUFFIX = "_UK";
//! Oracle's "insufficient privileges".
constexpr int ORA_INSUFFICIENT_PRIVILEGES = 1031;

std::string Quote(const std::string& Name) { return "\"" + Name + "\""; }

// Length is counted in bytes and only ASCII letters count as letters; Why names the first rule
// broken, checked in the order empty, length, first character, other characters.
bool IsPlainIdentifier(const std::string& Name, size_t MaxBytes, std::string& Why) {
  if (Name.empty()) {
    Why = "a name is empty";
    return false;
  }
  if (Name.size() > MaxBytes) {
    Why = "\"" + Name + "\" is longer than " + std::to_string(MaxBytes) + " characters";
    return false;
  }
  const auto Letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (!Letter(Name[0])) {
    Why = "\"" + Name + "\" does not start with a letter";
    return false;
  }
  for (char C : Name)
    if (!Letter(C) && !(C >= '0' && C <= '9') && C != '_' && C != '$' && C != '#') {
      Why = "\"" + Name + "\" holds a character other than letters, digits, \"_\", \"$\" and \"#\"";
      return false;
    }
  return true;
}

}  // namespace

bool ParseHistoryTableName(const std::string& Text, std::string& Schema, std::string& Table, std::string& Why) {
  const std::string Name = Trim(Text);
  // Only the first dot splits, so in "A.B.C" the table part "B.C" fails for its dot; a leading dot
  // leaves an empty schema, which fails as empty.
  const size_t Dot = Name.find('.');
  std::string S = Dot == std::string::npos ? std::string() : Name.substr(0, Dot);
  std::string T = Dot == std::string::npos ? Name : Name.substr(Dot + 1);
  // The table's constraints and its claim table's are named after it.
  const size_t MaxTable = MAX_IDENTIFIER_BYTES - std::string(HISTORY_CLAIM_SUFFIX).size() - std::string(UNIQUE_SUFFIX).size();
  if ((Dot != std::string::npos && !IsPlainIdentifier(S, MAX_IDENTIFIER_BYTES, Why)) ||
      !IsPlainIdentifier(T, MaxTable, Why))
    return false;
  // The outputs are written only on success.
  Schema = UpperCase(S);
  Table = UpperCase(T);
  return true;
}

TLoadHistory::TLoadHistory(std::string Schema, std::string Table) : FSchema(std::move(Schema)), FTable(std::move(Table)) {}

const std::vector<TLoadHistory::TColumn>& TLoadHistory::Columns() {
  static const std::vector<TColumn> COLUMNS = {
      {"RECORD_TABLE", "VARCHAR2(300) NOT NULL"},
      {"SHA256", "VARCHAR2(64) NOT NULL"},
      {"FILE_NAME", "VARCHAR2(1000)"},
      {"FOLDER", "VARCHAR2(4000)"},
      {"FILE_SIZE", "NUMBER(20)"},
      {"FILE_MODIFIED", "TIMESTAMP"},
      {"STATUS", "VARCHAR2(20) NOT NULL"},
      {"RECORDS_READ", "NUMBER(20)"},
      {"RECORDS_LOADED", "NUMBER(20)"},
      {"RECORDS_REJECTED", "NUMBER(20)"},
      {"RECORDS_UNMATCHED", "NUMBER(20)"},
      {"TABLE_ROWS", "CLOB"},
      {"FIRST_ERROR", "VARCHAR2(4000)"},
      {"FIRST_ERROR_RECORD", "NUMBER(20)"},
      {"STARTED", "TIMESTAMP"},
      {"ENDED", "TIMESTAMP"},
      {"HOST", "VARCHAR2(255)"},
      {"PROCESS_ID", "NUMBER(10)"},
      {"RUN_ID", "VARCHAR2(64)"},
      {"SESSION_FILE", "VARCHAR2(4000)"},
  };
  return COLUMNS;
}

const std::vector<TLoadHistory::TColumn>& TLoadHistory::ClaimColumns() {
  static const std::vector<TColumn> COLUMNS = {
      {"RECORD_TABLE", "VARCHAR2(300) NOT NULL"},
      {"SHA256", "VARCHAR2(64) NOT NULL"},
  };
  return COLUMNS;
}

std::string TLoadHistory::QualifiedName() const { return Quote(FSchema) + "." + Quote(FTable); }

std::string TLoadHistory::QualifiedClaimName() const {
  return Quote(FSchema) + "." + Quote(FTable + HISTORY_CLAIM_SUFFIX);
}

std::string TLoadHistory::CreateSql(const std::string& Table, const std::vector<TColumn>& Columns) const {
  std::string Sql = "CREATE TABLE " + Quote(FSchema) + "." + Quote(Table) + " (";
  for (const TColumn& C : Columns) Sql += Quote(C.Name) + " " + C.Type + ", ";
  // Each column ends with ", ", which the constraint clause then follows; both tables get a unique
  // key on (RECORD_TABLE, SHA256), named after the table plus "_UK".
  return Sql + "CONSTRAINT " + Quote(Table + UNIQUE_SUFFIX) + " UNIQUE (\"RECORD_TABLE\", \"SHA256\"))";
}

std::vector<std::string> TLoadHistory::ExistingColumns(TConnection& C, const std::string& Table) const {
  TQuery Q(&C);
  // Owner and name are bound and compared as stored, so a name in the wrong case finds no columns
  // and reads as a missing table.
  Q.SetSQL("SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME "
           "ORDER BY COLUMN_ID");
  Q.ParamByName("OWNER").SetAsString(FSchema);
  Q.ParamByName("TABLE_NAME").SetAsString(Table);
  Q.Open();
  std::vector<std::string> Names;
  for (; !Q.Eof(); Q.Next()) Names.push_back(UpperCase(Q.Fields(0).AsString()));
  return Names;
}

void TLoadHistory::Prepare(TConnection& C) {
  // The current schema is fixed once here, so every later statement names the same owner.
  if (FSchema.empty()) {
    TQuery Q(&C);
    Q.SetSQL("SELECT SYS_CONTEXT('USERENV','CURRENT_SCHEMA') FROM DUAL");
    Q.Open();
    if (!Q.Eof()) FSchema = Trim(Q.Fields(0).AsString());
    if (FSchema.empty()) throw Exception("The load history cannot tell the schema of its table " + Quote(FTable));
  }
  PrepareTable(C, FTable, Columns());
  PrepareTable(C, FTable + HISTORY_CLAIM_SUFFIX, ClaimColumns());
}

void TLoadHistory::PrepareTable(TConnection& C, const std::string& Table, const std::vector<TColumn>& Columns) {
  const std::string Name = Quote(FSchema) + "." + Quote(Table);
  std::vector<std::string> Have = ExistingColumns(C, Table);
  if (Have.empty()) {
    try {
      C.ExecSQL(CreateSql(Table, Columns));
      // The creation is reported to both the command-line logger and the global one.
      TLog::GetLogger("cmdline").Info("Created the load history table " + Name + ".");
      TLog::Global().Info("Created the load history table " + Name + ".");
      return;
    } catch (const EDatabaseError& E) {
      // Another process may have made it in the meantime.
      Have = ExistingColumns(C, Table);
      // If the table has columns after all, the error is dropped and they are checked below like
      // any existing table's.
      if (Have.empty()) {
        // Error 1031 gets a message naming the privilege; any other error is passed on in the
        // message text.
        if (E.ErrorCode() == ORA_INSUFFICIENT_PRIVILEGES)
          throw Exception("The load history table " + Name + " does not exist and cannot be created: the user " +
                          UpperCase(C.Username()) + " lacks the CREATE TABLE privilege" +
                          " (CREATE ANY TABLE for a table in another schema). Nothing was loaded. " + E.what());
        throw Exception("The load history table " + Name + " does not exist and cannot be created: " + E.what() +
                        " Nothing was loaded.");
      }
    }
  }
  // Names must match exactly; column order and types are not compared.
  std::vector<std::string> Missing, Other;
  for (const TColumn& Column : Columns)
    if (std::find(Have.begin(), Have.end(), Column.Name) == Have.end()) Missing.push_back(Column.Name);
  for (const std::string& Column : Have)
    if (std::none_of(Columns.begin(), Columns.end(), [&](const TColumn& K) { return Column == K.Name; }))
      Other.push_back(Column);
  if (Missing.empty() && Other.empty()) return;
  const auto List = [](const std::vector<std::string>& Names) {
    std::string Text;
    for (const std::string& N : Names) Text += (Text.empty() ? "" : ", ") + N;
    return Text;
  };
  std::string Text = "The table " + Name + " is not a load history table:";
  // For example, a table lacking HOST and having NOTE gives "... it lacks the column HOST; it has
  // the column NOTE the history does not".
  if (!Missing.empty()) Text += " it lacks the column" + std::string(Missing.size() > 1 ? "s " : " ") + List(Missing);
  if (!Other.empty())
    Text += std::string(Missing.empty() ? "" : ";") + " it has the column" + (Other.size() > 1 ? "s " : " ") +
            List(Other) + " the history does not";
  throw Exception(Text + ". Name another table with HistoryTable=, or drop this one. Nothing was loaded.");
}

THistoryRow TLoadHistory::Read(TConnection& C, const std::string& RecordTable, const std::string& Sha256) const {
  TQuery Q(&C);
  // ENDED is formatted on the server into the text THistoryRow.Ended expects.
  Q.SetSQL("SELECT \"STATUS\", \"FILE_NAME\", \"FOLDER\", TO_CHAR(\"ENDED\", 'YYYY-MM-DD HH24:MI:SS'), \"HOST\", "
           "\"PROCESS_ID\", \"RUN_ID\", \"RECORDS_READ\" FROM " +
           QualifiedName() + " WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256");
  Q.ParamByName("RECORD_TABLE").SetAsString(RecordTable);
  Q.ParamByName("SHA256").SetAsString(Sha256);
  Q.Open();
  THistoryRow Row;
  // No row: Found stays false and every field keeps its default.
  if (Q.Eof()) return Row;
  // Null columns read as an empty text or 0.
  const auto Text = [&Q](int I) { return Q.Fields(I).IsNull() ? std::string() : Q.Fields(I).AsString(); };
  const auto Number = [&Q](int I) { return Q.Fields(I).IsNull() ? int64_t{0} : Q.Fields(I).AsInteger(); };
  Row.Found = true;
  Row.Status = Text(0);
  Row.FileName = Text(1);
  Row.Folder = Text(2);
  Row.Ended = Text(3);
  Row.Host = Text(4);
  Row.ProcessId = Number(5);
  Row.RunId = Text(6);
  Row.RecordsRead = Number(7);
  return Row;
}
