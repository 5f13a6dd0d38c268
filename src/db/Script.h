#pragma once
// A text of several statements run one by one, split the way Oracle's tools split it: ";" ends a
// statement (outside literals, quoted names and comments); a PL/SQL block (DECLARE, BEGIN,
// CREATE [OR REPLACE] FUNCTION/PROCEDURE/PACKAGE/TRIGGER/TYPE) ends with a line holding only "/".
// "&name" macros (outside literals and comments) are found and replaced by their values.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/StringList.h"

class TConnection;
class TQuery;

//! One statement of a script: its text without the terminator, and where it starts (1-based line).
struct TScriptStatement {
  std::string SQL;
  int StartLine = 0;
  bool IsPlSqlBlock = false;
};

class TScript {
public:
  explicit TScript(TConnection* Connection = nullptr);
  ~TScript();
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  TConnection* Connection() const { return FConnection; }
  void SetConnection(TConnection* Connection);

  const std::string& SQL() const { return FSQL; }
  //! Sets the text and refreshes Macros (values of macros that stay are kept).
  void SetSQL(std::string Sql);

  //! Macros of the text as name=value (name without "&", in order of first appearance).
  TStringList& Macros() { return FMacros; }

  //! The statements of the text, macros replaced.
  std::vector<TScriptStatement> Statements() const;
  //! Splits a text into statements (no macro replacement).
  static std::vector<TScriptStatement> SplitStatements(std::string_view Text);
  //! Macro names of a text in order of first appearance ("&x" and "&&x" both give x).
  static std::vector<std::string> FindMacros(std::string_view Text);
  //! Text with every macro outside literals and comments replaced by its value in Macros.
  static std::string ReplaceMacros(std::string_view Text, const TStringList& Macros);

  //! Called after each statement that ran, with the rows it affected.
  std::function<void(const TScriptStatement& Statement, int64_t RowsAffected)> OnAfterStatement;

  //! Runs the statements in order. The first failing statement stops the script; its error
  //! (EDatabaseError, the server's message) is raised. A query's rows stay open in DataSet().
  void Execute();
  //! Sum of the rows affected by the statements of the last Execute.
  int64_t RowsAffected() const { return FRowsAffected; }
  //! The query the statements run through (the last SELECT's rows can be read there).
  TQuery& DataSet();
  //! Runs the statements through Query (not owned; its parameter check is switched off) instead
  //! of a query of the script's own; nullptr goes back to the script's own.
  void SetDataSet(TQuery* Query);

private:
  TConnection* FConnection = nullptr;
  std::string FSQL;
  TStringList FMacros;
  std::unique_ptr<TQuery> FQuery;
  TQuery* FDataSet = nullptr;
  int64_t FRowsAffected = 0;
};
