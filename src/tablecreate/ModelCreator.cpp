#include "tablecreate/ModelCreator.h"

#include <algorithm>

#include "db/SqlLexer.h"
#include "dest/oracle/SqlExecutor.h"
#include "log/Log.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

[[noreturn]] void Refuse(const std::string& Statement, const std::string& Why) {
  throw EModelCreateError(Why + ": " + Statement, "", "", true);
}

//! The tokens of Statement that carry meaning (views into it); refuses a text that holds more than
//! one statement or an open quote or comment. A ";" at the very end is allowed (and is no token).
std::vector<TSqlToken> Tokens(const std::string& Statement) {
  std::vector<TSqlToken> Out;
  bool Ended = false;
  for (const TSqlToken& T : LexSql(Statement)) {
    if (T.Kind == TSqlTokenKind::BlockComment && T.Unterminated) Refuse(Statement, "A comment is not closed");
    if (IsTrivia(T)) continue;
    if (Ended) Refuse(Statement, "Only one statement at a time");
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == ";") {
      Ended = true;
      continue;
    }
    if (T.Unterminated) Refuse(Statement, "A quote is not closed");
    Out.push_back(T);
  }
  return Out;
}

bool IsWord(const std::vector<TSqlToken>& T, size_t I, const char* Word) {
  return I < T.size() && T[I].Kind == TSqlTokenKind::Word && SameText(std::string(T[I].Text), Word);
}

bool IsNamePart(const std::vector<TSqlToken>& T, size_t I) {
  return I < T.size() && (T[I].Kind == TSqlTokenKind::Word || T[I].Kind == TSqlTokenKind::QuotedName);
}

//! The object name at T[I] ("name", "schema"."name"): as written, and as the server stores it.
//! Advances I past it.
bool ReadName(const std::vector<TSqlToken>& T, size_t& I, std::string& Written, std::string& Stored) {
  if (!IsNamePart(T, I)) return false;
  Written = T[I].Text;
  Stored = StoredName(T[I]);
  ++I;
  if (I < T.size() && T[I].Kind == TSqlTokenKind::Symbol && T[I].Text == "." && IsNamePart(T, I + 1)) {
    Written += "." + std::string(T[I + 1].Text);
    Stored += "." + StoredName(T[I + 1]);
    I += 2;
  }
  return true;
}

//! What a statement's head says: the object it creates, and the name (as stored) of that object or,
//! for ALTER TABLE, of the table it changes.
struct THead {
  TCreatedObject Object;
  std::string Stored;
};

THead ReadHead(const std::string& Statement) {
  const std::vector<TSqlToken> T = Tokens(Statement);
  if (T.empty()) Refuse(Statement, "An empty statement");
  size_t I = 0;
  THead Head;
  if (IsWord(T, I, "CREATE")) {
    ++I;
    if (IsWord(T, I, "GLOBAL") && IsWord(T, I + 1, "TEMPORARY")) I += 2;
    if (IsWord(T, I, "UNIQUE")) ++I;
    if (IsWord(T, I, "TABLE")) Head.Object.Kind = "TABLE";
    else if (IsWord(T, I, "SEQUENCE")) Head.Object.Kind = "SEQUENCE";
    else if (IsWord(T, I, "INDEX")) Head.Object.Kind = "INDEX";
    else Refuse(Statement, "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE are run here");
    ++I;
    if (!ReadName(T, I, Head.Object.Name, Head.Stored)) Refuse(Statement, "The statement names no object");
    return Head;
  }
  if (IsWord(T, I, "ALTER") && IsWord(T, I + 1, "TABLE")) {
    I += 2;
    if (!ReadName(T, I, Head.Object.Name, Head.Stored)) Refuse(Statement, "The statement names no table");
    return Head;  // Kind "": undone by the drop of its table
  }
  Refuse(Statement, "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE are run here");
}

}  // namespace

TCreatedObject TModelCreator::CreatedBy(const std::string& Statement) { return ReadHead(Statement).Object; }

std::string TModelCreator::DropStatement(const TCreatedObject& Object) {
  if (Object.Kind == "TABLE") return "drop table " + Object.Name;
  if (Object.Kind == "SEQUENCE") return "drop sequence " + Object.Name;
  if (Object.Kind == "INDEX") return "drop index " + Object.Name;
  return "";
}

void TModelCreator::Execute(const std::vector<std::string>& Statements) {
  FCreated.clear();
  // Everything is checked before the first statement runs: each statement's kind, and that an
  // ALTER TABLE changes a table the list creates (a change to another table could not be undone).
  std::vector<TCreatedObject> Objects;
  std::vector<std::string> Tables;
  for (const std::string& S : Statements) {
    THead Head = ReadHead(S);
    if (Head.Object.Kind == "TABLE") Tables.push_back(Head.Stored);
    if (Head.Object.Kind.empty() &&
        std::find(Tables.begin(), Tables.end(), Head.Stored) == Tables.end())
      Refuse(S, "ALTER TABLE may only change a table created before it in the same list");
    Objects.push_back(std::move(Head.Object));
  }
  std::vector<TCreatedObject> Done;
  for (size_t N = 0; N < Statements.size(); ++N) {
    // The text as it was checked, without a closing ";" (the executor runs one statement).
    std::string Text = TrimRight(Statements[N]);
    if (!Text.empty() && Text.back() == ';') Text.pop_back();
    std::string Error;
    try {
      if (!FExecutor.Execute(Text)) Error = "The statement did not run";
    } catch (const std::exception& E) {
      Error = E.what();
    }
    if (Error.empty()) {
      Done.push_back(Objects[N]);
      continue;
    }
    // Undo, newest first: an index before its table, a child table before its parent.
    std::string Failures;
    for (size_t K = Done.size(); K-- > 0;) {
      const std::string Drop = DropStatement(Done[K]);
      if (Drop.empty()) continue;
      try {
        if (!FExecutor.Execute(Drop)) Failures += "\r\n" + Drop + ": the statement did not run";
      } catch (const std::exception& E) {
        // An index went with its table already: a table dropped before it is not the case here
        // (reverse order), so any failure is reported.
        Failures += "\r\n" + Drop + ": " + E.what();
      }
    }
    std::string Message = "Statement " + std::to_string(N + 1) + " of " + std::to_string(Statements.size()) +
                          " failed: " + Error + "\r\n" + Text;
    Message += Failures.empty() ? (Done.empty() ? std::string() : "\r\nWhat the statements before it created was dropped again.")
                                : "\r\nThese objects could not be dropped again:" + Failures;
    TLog::Global().Error(Message);
    throw EModelCreateError(Message, Text, Error, Failures.empty());
  }
  FCreated = std::move(Done);
}
