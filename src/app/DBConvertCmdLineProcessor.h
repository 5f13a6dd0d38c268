#pragma once
// The command-line runner of database conversion products: it logs on (from the command line or
// from the session file's logon section), then performs exactly one action, chosen in this order:
// run a workspace (a text file listing session files), run one session file, or execute an SQL
// script on the source ("source_sql"), the destination ("dest_sql") or whichever exists ("sql").
#include <string>

#include "app/CmdLineProcessor.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
  using TCmdLineProcessor::TCmdLineProcessor;

  // Handed over by the application object; none owned. Either may be absent.
  void SetSourceDBObjectFactory(TDBObjectFactory* Factory) { FSourceDBObjectFactory = Factory; }
  void SetDestDBObjectFactory(TDBObjectFactory* Factory) { FDestDBObjectFactory = Factory; }
  void SetSourceDBConvertObjectFactory(TDBConvertObjectFactory* Factory) { FSourceDBConvertObjectFactory = Factory; }
  void SetDestDBConvertObjectFactory(TDBConvertObjectFactory* Factory) { FDestDBConvertObjectFactory = Factory; }
  //! Why a database factory the product needs could not be made; a non-empty text fails the logon
  //! with that text instead of running without a database.
  void SetDBFactoryError(const std::string& Message) { FDBFactoryError = Message; }

  const std::string& WorkspaceFile() const { return FWorkspaceFile; }
  const std::string& SessionFile() const { return FSessionFile; }
  const std::string& SqlFile() const { return FSqlFile; }
  const std::string& SqlTarget() const { return FSqlTarget; }

  //! True when the logon is to come from the command line: an argument's name, lower-cased,
  //! contains "database" or "server".
  bool LogonFromCommandLine() const;
  //! Why a session ended the whole run (see TRunSummary::AbortMessage); empty when none did.
  const std::string& AbortMessage() const { return FAbortMessage; }

protected:
  bool Process() override;
  //! The workspace file, every session file it or "session" names, each session's source data
  //! file (".xif": "SourceFile" or "DataFile"; ".xin": a file of its data folder that matches its
  //! mask) and the SQL scripts named on the command line.
  std::string LogFileConflict(const std::string& LogFile) const override;

private:
  bool Logon();
  bool SessionHasSection(const std::string& Section) const;
  void RunWorkspace();
  void RunSession();
  void RunSqlFile();
  //! The conflict of LogFile with one session file and its source data; empty when none.
  std::string SessionFileConflict(const std::string& LogFile, const std::string& SessionFile) const;

  std::string FWorkspaceFile;
  std::string FSessionFile;
  std::string FSqlFile;
  std::string FSqlTarget;
  std::string FDBFactoryError;
  std::string FAbortMessage;
  TDBObjectFactory* FSourceDBObjectFactory = nullptr;
  TDBObjectFactory* FDestDBObjectFactory = nullptr;
  TDBConvertObjectFactory* FSourceDBConvertObjectFactory = nullptr;
  TDBConvertObjectFactory* FDestDBConvertObjectFactory = nullptr;
};
