#include "engine/session/ConvertSessionCmdHandler.h"

#include <cstdio>

#include "engine/run/LogConvertOutputer.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"

TRunSummary TConvertSessionCmdHandler::Run(const std::string& SessionFile, const std::string& LogFile) {
  std::unique_ptr<TConvertSession> Session = FFactory.LoadConvertSession(SessionFile);
  Session->RunLogFile = LogFile;
  std::unique_ptr<TLogConvertOutputer> Outputer = FFactory.NewLogOutputer(LogFile);
  const bool ShowProgress = FTerminalProgress < 0 ? TTerminalProgress::StderrIsTerminal() : FTerminalProgress == 1;
  if (ShowProgress) Outputer->SetTerminalProgress(std::make_unique<TTerminalProgress>(stderr));
  std::unique_ptr<TConvertSessionExecutor> Executor = FFactory.NewConvertExecutor();
  Executor->SetSession(Session.get());
  Executor->SetOutputer(Outputer.get());
  Executor->Execute();
  TRunSummary Summary = Executor->Summary();
  Executor.reset();
  Outputer.reset();
  Session.reset();
  return Summary;
}
