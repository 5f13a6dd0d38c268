/*
 * Turns the product's conversion key into a source and a destination database type. It builds one
 * database object factory per side, plus one convert object factory per side bound to that side's
 * connection, and publishes the destination ones for the process. A side whose factory cannot be
 * made is left null, and the reason is kept in FDBFactoryError. RunCommandLine hands every factory
 * and that reason to the command-line processor, then reports its exit code, log-file problems and
 * errors. FreeDBFactories runs from both Finalize and the destructor; a second call finds
 * everything already cleared.
 */
#include "app/DBConvertApp.h"

#include "app/DBConvertCmdLineProcessor.h"
#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "log/Log.h"
#include "logon/DBLogon.h"
#include "logon/DBLogonOption.h"
#include "platform/ErrorReport.h"
#include "text/Exception.h"

TDBConvertApp::TDBConvertApp() = default;

TDBConvertApp::~TDBConvertApp() { FreeDBFactories(); }

TDBConvertApp& TDBConvertApp::DBConvertApp() {
  auto* App = Exists() ? dynamic_cast<TDBConvertApp*>(&Instance()) : nullptr;
  if (!App) throw Exception("TDBConvertApp not create.");
  return *App;
}

// Unknown names pass through unchanged, so an empty name stays empty and that side gets no
// factory.
std::string TDBConvertApp::NormalizeDBTypeName(const std::string& Name) {
  if (Name == "My") return "Mysql";
  if (Name == "Ora") return "Oracle";
  if (Name == "PG") return "Postgres";
  if (Name == "Sql") return "MsSql";
  if (Name == "Mdb") return "Access";
  return Name;
}

std::string TDBConvertApp::SourceTypeOfKey(const std::string& Key) {
  // For "XmlToOra" the split is at position 3: the source is "Xml" (unchanged) and the destination
  // "Ora" becomes "Oracle". The split is at the first "To", so a source name containing "To" is
  // cut there.
  size_t P = Key.find("To");
  return NormalizeDBTypeName(P == std::string::npos ? Key : Key.substr(0, P));
}

std::string TDBConvertApp::DestTypeOfKey(const std::string& Key) {
  size_t P = Key.find("To");
  // A key without "To" gives an empty destination type, and CreateDBFactories then makes no
  // destination factory. P + 2 skips the two letters of "To".
  return NormalizeDBTypeName(P == std::string::npos ? "" : Key.substr(P + 2));
}

void TDBConvertApp::InitSourceDBType() { FSourceDBType = SourceTypeOfKey(ConversionKey()); }

void TDBConvertApp::InitDestDBType() { FDestDBType = DestTypeOfKey(ConversionKey()); }

std::unique_ptr<TDBObjectFactory> TDBConvertApp::NewDBObjectFactory(const std::string& DBType) {
  return std::make_unique<TDBObjectFactory>(DBType);
}

void TDBConvertApp::CreateDBFactories() {
  InitSourceDBType();
  InitDestDBType();
  // Cleared first, so only a failure of this call is reported.
  FDBFactoryError.clear();
  // A side whose objects cannot be made stays absent; the reason fails the logon of every run
  // with a clear message instead of ending the program before it can say so.
  auto Make = [this](const std::string& DBType) -> std::unique_ptr<TDBObjectFactory> {
    try {
      return NewDBObjectFactory(DBType);
    } catch (const std::exception& E) {
      FDBFactoryError = "Can not create the " + DBType + " database objects: " + E.what();
      TLog::Global().Error(FDBFactoryError);
      return nullptr;
    }
  };
  // An empty type makes no factory and sets no error; that side is simply absent.
  if (!FSourceDBType.empty()) FOwnedSource = Make(FSourceDBType);
  FSourceDBObjectFactory = FOwnedSource.get();
  // With IsSameDB both sides share one factory and one connection. FOwnedDest stays empty, so the
  // factory has a single owner.
  if (IsSameDB()) FDestDBObjectFactory = FSourceDBObjectFactory;
  else {
    if (!FDestDBType.empty()) FOwnedDest = Make(FDestDBType);
    FDestDBObjectFactory = FOwnedDest.get();
  }
  // Both convert factories always exist, even for an absent side. Only a side with a database
  // factory gets its connection.
  FSourceDBConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
  FDestDBConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
  if (FSourceDBObjectFactory) FSourceDBConvertObjectFactory->SetConnection(FSourceDBObjectFactory->GetConnection());
  if (FDestDBObjectFactory) FDestDBConvertObjectFactory->SetConnection(FDestDBObjectFactory->GetConnection());
  PublishFactories();
}

void TDBConvertApp::PublishFactories() {
  // Only the destination side is published. The source factories are reached through this object
  // or the processor.
  SetDestDBObjectFactory(FDestDBObjectFactory);
  SetDestDBConvertObjectFactory(FDestDBConvertObjectFactory.get());
}

void TDBConvertApp::FreeDBFactories() {
  // Clears the process-wide pointers only while they still point at this object's factories.
  if (::DestDBObjectFactory() == FDestDBObjectFactory) SetDestDBObjectFactory(nullptr);
  if (::DestDBConvertObjectFactory() == FDestDBConvertObjectFactory.get()) SetDestDBConvertObjectFactory(nullptr);
  FSourceDBConvertObjectFactory.reset();
  FDestDBConvertObjectFactory.reset();
  // The destination factory is the source's own object when IsSameDB: it is owned once.
  FSourceDBObjectFactory = nullptr;
  FDestDBObjectFactory = nullptr;
  // The raw pointers are cleared before the owners release the objects they point to.
  FOwnedDest.reset();
  FOwnedSource.reset();
}

TDBLogonOption* TDBConvertApp::SourceLogonOption() {
  // Null when the side is absent or its factory has no logon. Initialize passes that null on to
  // the batch-file creator.
  if (!FSourceDBObjectFactory || !FSourceDBObjectFactory->GetLogon()) return nullptr;
  return &FSourceDBObjectFactory->GetLogon()->LogonOption();
}

TDBLogonOption* TDBConvertApp::DestLogonOption() {
  if (!FDestDBObjectFactory || !FDestDBObjectFactory->GetLogon()) return nullptr;
  return &FDestDBObjectFactory->GetLogon()->LogonOption();
}

bool TDBConvertApp::RunCommandLine() {
  // The processor gets raw pointers only. This object keeps ownership and outlives the processor,
  // which is a local here.
  TDBConvertCmdLineProcessor Processor(ProcessArgs());
  Processor.SetSourceDBObjectFactory(FSourceDBObjectFactory);
  Processor.SetDestDBObjectFactory(FDestDBObjectFactory);
  Processor.SetSourceDBConvertObjectFactory(FSourceDBConvertObjectFactory.get());
  Processor.SetDestDBConvertObjectFactory(FDestDBConvertObjectFactory.get());
  Processor.SetSessionObjectFactory(SessionObjectFactory());
  Processor.SetDBFactoryError(FDBFactoryError);
  bool Result = Processor.Execute();
  // Kept so the exit code can still be read after the processor is gone.
  FCommandLineExitCode = static_cast<int>(Processor.ExitCode());
  // At most one log-file report is shown. A refusal (the run was not done) is preferred over a
  // write failure (the run stopped part-way).
  if (!Processor.LogFileRefusal().empty())
    ShowErrorReport(Processor.LogFileRefusal() + " The run was not done.");
  else if (Processor.LogFileFailed())
    ShowErrorReport("Can not write the log file \"" + Processor.LogFile() + "\"" +
                    (Processor.LogFileError().empty() ? std::string() : " (" + Processor.LogFileError() + ")") +
                    "; the run stopped there.");
  // An abort message is preferred over the captured errors. Captured errors are shown only for a
  // non-zero exit code, so a clean run shows no report.
  if (!Processor.AbortMessage().empty())
    ShowErrorReport(Processor.AbortMessage());
  else if (FCommandLineExitCode != 0 && !Processor.CapturedErrors().empty())
    ShowErrorReport(Processor.CapturedErrors());
  return Result;
}

void TDBConvertApp::DBInfo(const TDBObjectFactory* Factory, std::string& Info) {
  Info.clear();
  if (!Factory) return;
  TConnection* C = Factory->GetConnection();
  if (!C || !C->Connected()) return;
  // For example, with type "Oracle" the text is "DB Type: Oracle", CR LF, then "Version: "
  // followed by the server's version text.
  Info = "DB Type: " + Factory->GetDBType() + "\r\n" + "Version: " + C->ServerVersion();
}

void TDBConvertApp::SourceDBInfo(std::string& Info) const { DBInfo(FSourceDBObjectFactory, Info); }

void TDBConvertApp::DestDBInfo(std::string& Info) const { DBInfo(FDestDBObjectFactory, Info); }

void TDBConvertApp::GetSystemInfo(std::string& Info) const {
  TConvertApp::GetSystemInfo(Info);
  // Unlike DBInfo, this adds only the version, and only for a connected side. An absent or
  // disconnected side adds no line.
  auto Version = [](const TDBObjectFactory* F) -> std::string {
    if (!F) return "";
    TConnection* C = F->GetConnection();
    return C && C->Connected() ? C->ServerVersion() : "";
  };
  if (std::string V = Version(FSourceDBObjectFactory); !V.empty()) Info += "\r\nSource DB Version: " + V;
  if (std::string V = Version(FDestDBObjectFactory); !V.empty()) Info += "\r\nDest DB Version: " + V;
}
