#pragma once
// Runs a list of DDL statements (the proposed model's, as the user edited them) in order, all or
// nothing: when one fails, everything the earlier ones created is dropped again in reverse order,
// and the error names the failing statement and the server's message (and any object that could
// not be dropped). Each statement must be one statement of a kind the creator knows how to undo:
// CREATE TABLE, CREATE SEQUENCE, CREATE [UNIQUE] INDEX, or ALTER TABLE of a table created earlier in
// the same list (undone by the drop of that table); anything else is refused before the first
// statement runs.
#include <string>
#include <vector>

#include "text/Exception.h"

class TSqlExecutor;

//! Raised by TModelCreator::Execute: what failed, and whether the database is as it was.
class EModelCreateError : public Exception {
public:
  EModelCreateError(const std::string& Message, std::string Statement, std::string ServerMessage, bool CleanedUp)
      : Exception(Message), FStatement(std::move(Statement)), FServerMessage(std::move(ServerMessage)),
        FCleanedUp(CleanedUp) {}
  //! The statement that failed ("" when the list was refused before anything ran).
  const std::string& Statement() const { return FStatement; }
  const std::string& ServerMessage() const { return FServerMessage; }
  //! True when everything created before the failure was dropped again.
  bool CleanedUp() const { return FCleanedUp; }

private:
  std::string FStatement;
  std::string FServerMessage;
  bool FCleanedUp;
};

//! The object a statement creates, as the creator reads it from the statement's head.
struct TCreatedObject {
  //! "TABLE", "SEQUENCE", "INDEX"; "" for a statement that creates nothing of its own (ALTER TABLE).
  std::string Kind;
  //! The name as written in the statement (schema-qualified and quoted as it was).
  std::string Name;
};

class TModelCreator {
public:
  //! Executor is kept, not owned; each statement is handed to it on its own.
  explicit TModelCreator(TSqlExecutor& Executor) : FExecutor(Executor) {}

  //! Checks every statement (CreatedBy), then runs them in order. On a failure drops what was
  //! created (reverse order) and raises EModelCreateError naming the failing statement and the
  //! server's message.
  void Execute(const std::vector<std::string>& Statements);

  //! What Statement creates; raises EModelCreateError for a statement of another kind, for more than
  //! one statement in the text (a ";" outside quotes and comments, other than a last one), or for
  //! an empty text.
  static TCreatedObject CreatedBy(const std::string& Statement);
  //! The statement that drops Object ("" for none).
  static std::string DropStatement(const TCreatedObject& Object);

  //! The objects created by the last Execute (in creation order; empty after a failure).
  const std::vector<TCreatedObject>& Created() const { return FCreated; }

private:
  TSqlExecutor& FExecutor;
  std::vector<TCreatedObject> FCreated;
};
