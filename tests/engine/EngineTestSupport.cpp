#include "EngineTestSupport.h"

#include <stdlib.h>

#include "log/Log.h"
#include "text/StringList.h"

void TEngineTestEnvironment::SetUp() {
  FHome = std::make_unique<TestSupport::TIsolatedHome>();
  RegisterTestEngineClasses();
}

void TEngineTestEnvironment::TearDown() { FHome.reset(); }

std::vector<std::string> OutputLines(const std::string& LogFile) {
  TStringList L;
  L.SetText(TestSupport::ReadFile(LogFile));
  std::vector<std::string> Lines;
  for (const std::string& S : L.Items()) {
    size_t P = S.find("] ");
    Lines.push_back(P == std::string::npos ? S : S.substr(P + 2));
  }
  return Lines;
}

TCapturedLog::TCapturedLog(const std::string& LoggerName, uint8_t Level) : FLogger(LoggerName) {
  FAppender.Level = Level;
  TLog::GetLogger(FLogger).AddAppender(&FAppender);
}

TCapturedLog::~TCapturedLog() { TLog::GetLogger(FLogger).RemoveAppender(&FAppender); }

int TCapturedLog::CountContaining(const std::string& Text) const {
  int N = 0;
  for (const std::string& L : FAppender.Lines())
    if (L.find(Text) != std::string::npos) ++N;
  return N;
}

TLoopRig::TLoopRig(int Rows, int Columns, bool Batch) {
  Type.ConvertType = "XmlToTable";
  Type.SourceType = "Xml";
  Type.DestType = "Table";
  Source.Reader = std::make_unique<TMemoryReader>(Rows, Columns);
  Source.Reader->FileName = Dir.File("orders.xml");
  if (Batch) Dest.Writer = std::make_unique<TBatchWriter>();
  Dest.Writer->Fields = Source.Reader->Columns;
  Misc.ErrorsToAllow = 0;
  Item.ConvertTypeOptions = &Type;
  Item.SourceOptions = &Source;
  Item.DestOptions = &Dest;
  Item.ConvertRowsSelectOptions = &RowsSelect;
  Item.ConvertMiscOptions = &Misc;
  Converter.SetConvertItem(&Item);
  Outputer.LogFileName = Dir.File("run.log");
  Outputer.Attach(Converter.Status());
}
