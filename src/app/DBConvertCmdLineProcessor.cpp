/*
 * Runs a headless conversion. Process logs on first, then picks one action from the parameters and
 * records each result through NoteOutcome. Logon takes each side's values either from the command
 * line or from a logon section of the session file, and a factory shared by both sides logs on
 * once. A workspace runs its listed session files in order until a stop is requested or a session
 * sets an abort message. LogFileConflict reports the first input of the run that the log file
 * coincides with, or that a folder session would pick up as data.
 */
#include "app/DBConvertCmdLineProcessor.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iterator>

#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/SqlExecutor.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "log/Logger.h"
#include "logon/DBLogon.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"
#include "textfile/TextEncoding.h"

namespace {

// Section names of the session file that hold the source and target logon values.
constexpr const char* SOURCE_SECTION = "SourceDB";
constexpr const char* TARGET_SECTION = "TargetDB";

// A plain file that exists (a folder is not a session file).
bool FileExists(const std::string& Name) {
  std::error_code Ec;
  // The error_code overload keeps a missing or unreadable path from throwing; such a path counts
  // as absent.
  return !Name.empty() && std::filesystem::is_regular_file(Name, Ec);
}

// The whole file decoded by its byte-order mark (UTF-8 without one). Line ends stay as written, so a
// carriage return inside a string literal reaches the server as it is in the file.
std::string ReadTextFile(const std::string& Name) {
  // Binary mode keeps the bytes exactly, so the byte-order mark and the original line ends reach
  // the decoding below.
  std::ifstream In(Name, std::ios::binary);
  if (!In) throw EInOutError("Cannot open file \"" + Name + "\": " + std::strerror(errno));
  std::string Raw((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) throw EInOutError("Cannot read file \"" + Name + "\": " + std::strerror(errno));
  // The byte-order mark is cut off by its length so it does not appear as text. The codec comes
  // from the encoding detected for the same file.
  const size_t Skip = BomOf(Raw).size();
  std::unique_ptr<TTextDecoder> Decoder = TTextDecoder::Create(CodecOfEncodingName(DetectFileEncoding(Name)));
  std::string Text;
  Decoder->Decode(Raw.data() + Skip, Raw.size() - Skip, true, Text);
  return Text;
}

// Makes the path absolute and resolves links and ".." in the part that exists, so two spellings of
// one file compare equal. If that fails, only a lexical cleanup is done.
std::string Normalised(const std::string& Name) {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::weakly_canonical(std::filesystem::absolute(Name, Ec), Ec);
  if (Ec) P = std::filesystem::absolute(Name, Ec).lexically_normal();
  return P.string();
}

//! From the last "." of the name on; empty when the name has no ".".
std::string ExtensionOf(const std::string& Name) {
  size_t P = Name.rfind('.');
  return P == std::string::npos ? std::string() : Name.substr(P);
}

// True when a folder session would take LogFile as one of its data files: LogFile lies in the data
// folder (or below it, for a recursive session) and its name matches the mask as the folder scan
// matches it.
bool InDataFolder(const std::string& LogFile, const std::string& DataFolder, const std::string& Filter,
                  bool Recursive) {
  if (TextUtil::Trim(DataFolder).empty()) return false;
  const std::filesystem::path Log(Normalised(LogFile));
  const std::filesystem::path Folder(Normalised(DataFolder));
  const std::filesystem::path Parent = Log.parent_path();
  if (Recursive) {
    auto Rel = Parent.lexically_relative(Folder);
    // An empty relative path, or one starting with "..", means Parent is not the folder or below
    // it. A file directly in the folder gives ".", which passes.
    if (Rel.empty() || *Rel.begin() == "..") return false;
  } else if (Parent != Folder) {
    return false;
  }
  const std::string Name = Log.filename().string();
  const std::string FilterExt = ExtensionOf(Filter);
  // A mask ending in ".*" takes every file name, as "*.*" does.
  if (FilterExt == ".*") return true;
  // Besides the case-insensitive glob, the name's last extension must equal the mask's exactly.
  // With "*.xml", "a.xml" is taken and "a.xml.bak" is not.
  return fnmatch(Filter.c_str(), Name.c_str(), FNM_CASEFOLD) == 0 && ExtensionOf(Name) == FilterExt;
}

}  // namespace

std::string TDBConvertCmdLineProcessor::SessionFileConflict(const std::string& LogFile,
                                                            const std::string& SessionFile) const {
  if (SessionFile.empty()) return "";
  if (SameFile(LogFile, SessionFile)) return "the session file";
  if (!FileExists(SessionFile)) return "";
  // The default section is "Load". It is replaced by the section the session factory names for
  // this extension, when it names one.
  std::string Section = "Load";
  const std::string Ext = std::filesystem::path(SessionFile).extension().string();
  if (TConvertSessionObjectFactory* Factory = SessionObjectFactory()) {
    std::string Type = Factory->ConvertTypeOfExtension(Ext);
    if (!Type.empty()) {
      std::string Name = Factory->GetSessionFileSetting(Type).SectionName;
      if (!Name.empty()) Section = Name;
    }
  }
  // Read only after FileExists, so a missing session file yields no data-file conflict.
  const TMyIniFile& Ini = SessionDocument(SessionFile);
  // A ".xin" session reads a folder. Every other extension is treated as naming one source file.
  if (Ext == ".xin") {
    std::string Filter = Ini.ReadString(Section, "Filter", "");
    if (Filter.empty()) {
      std::string FileExt = Ini.ReadString(Section, "Ext", "");
      // The mask used when no Filter is set: Ext "xml" gives "*.xml", and an empty Ext or "all"
      // gives "*.*".
      Filter = (!FileExt.empty() && FileExt != "all") ? "*." + FileExt : "*.*";
    }
    const std::string Folder = Ini.ReadString(Section, "DataFolder", "");
    if (InDataFolder(LogFile, Folder, Filter, Ini.ReadBool(Section, "Recursive", false)))
      return "a data file of session \"" + SessionFile + "\" (folder \"" + Folder + "\", mask \"" + Filter + "\")";
    return "";
  }
  // Relative names resolve against the working folder, as the source options open them.
  std::string Source = Ini.ReadString(Section, "SourceFile", "");
  // DataFile is the fallback key when SourceFile is empty.
  if (Source.empty()) Source = Ini.ReadString(Section, "DataFile", "");
  if (SameFile(LogFile, Source)) return "the source data file \"" + Source + "\" of session \"" + SessionFile + "\"";
  return "";
}

std::string TDBConvertCmdLineProcessor::LogFileConflict(const std::string& LogFile) const {
  // Checks the workspace and its listed sessions, then the "session" parameter, then the SQL
  // scripts, and returns the first conflict found.
  const std::string Workspace = ParamValue("workspace");
  if (!Workspace.empty()) {
    if (SameFile(LogFile, Workspace)) return "the workspace file";
    // Listed sessions are read only when the workspace exists.
    if (FileExists(Workspace))
      for (const std::string& Line : ListFileLines(Workspace))
        if (std::string C = SessionFileConflict(LogFile, Line); !C.empty()) return C;
  }
  if (std::string C = SessionFileConflict(LogFile, ParamValue("session")); !C.empty()) return C;
  for (const char* Key : {"source_sql", "dest_sql", "sql"})
    if (SameFile(LogFile, ParamValue(Key))) return "the SQL script given as \"" + std::string(Key) + "\"";
  return "";
}

bool TDBConvertCmdLineProcessor::LogonFromCommandLine() const {
  for (const std::string& Arg : Args()) {
    std::string Key = TextUtil::LowerCase(KeyOf(Arg));
    // A substring match: "oracle_database", "database" and "Server" all count. Any one such key
    // moves the logon of both sides to the command line.
    if (Key.find("database") != std::string::npos || Key.find("server") != std::string::npos) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& Section) const {
  if (FSessionFile.empty() || !FileExists(FSessionFile)) return false;
  return SessionDocument(FSessionFile).SectionExists(Section);
}

bool TDBConvertCmdLineProcessor::Process() {
  // Set before Logon, which reads the logon sections of this session file.
  FSessionFile = ParamValue("session");
  bool LoggedOn = Logon();
  if (!LoggedOn) {
    NoteOutcome(TRunExitCode::Failed);
    return false;
  }
  FWorkspaceFile = ParamValue("workspace");
  if (!FWorkspaceFile.empty()) {
    // Only the first action present runs: workspace, then session, then the three SQL keys. With
    // none given, the logon alone is the run.
    RunWorkspace();
  } else if (!FSessionFile.empty()) {
    RunSession();
  } else if (!(FSqlFile = ParamValue("source_sql")).empty()) {
    FSqlTarget = "source";
    RunSqlFile();
  } else if (!(FSqlFile = ParamValue("dest_sql")).empty()) {
    FSqlTarget = "dest";
    RunSqlFile();
  } else if (!(FSqlFile = ParamValue("sql")).empty()) {
    FSqlTarget = "check";
    RunSqlFile();
  }
  // True once logged on, whatever the action did. The action's results live in the noted outcomes.
  return LoggedOn;
}

bool TDBConvertCmdLineProcessor::Logon() {
  try {
    // With no database factory at all, the run goes on without a logon, unless a factory failed to
    // be made.
    if (!FSourceDBObjectFactory && !FDestDBObjectFactory) {
      if (FDBFactoryError.empty()) return true;
      Logger().Error(FDBFactoryError);
      return false;
    }
    const bool FromCmdLine = LogonFromCommandLine();
    if (FSourceDBObjectFactory) {
      bool Ok;
      TDBLogon* Logon = FSourceDBObjectFactory->GetLogon();
      // The source side tries the command line, then the SourceDB section, then the TargetDB
      // section, the last only when both sides share one factory.
      if (FromCmdLine) Ok = Logon->LogonFromCmdLine(Params());
      else if (SessionHasSection(SOURCE_SECTION))
        Ok = Logon->LogonFromIni(SessionDocument(FSessionFile), SOURCE_SECTION);
      else if (FDestDBObjectFactory == FSourceDBObjectFactory && SessionHasSection(TARGET_SECTION))
        Ok = Logon->LogonFromIni(SessionDocument(FSessionFile), TARGET_SECTION);
      else {
        Logger().Error("Can not logon Source DB, no cmd params, no ini values.");
        return false;
      }
      if (!Ok) return false;
    }
    bool Result = true;
    // A shared factory was already logged on above and is not logged on again.
    if (FDestDBObjectFactory && FDestDBObjectFactory != FSourceDBObjectFactory) {
      TDBLogon* Logon = FDestDBObjectFactory->GetLogon();
      if (FromCmdLine) Result = Logon->LogonFromCmdLine(Params());
      else if (SessionHasSection(TARGET_SECTION))
        Result = Logon->LogonFromIni(SessionDocument(FSessionFile), TARGET_SECTION);
      else {
        Logger().Error("Can not logon Target DB, no cmd params, no ini values.");
        return false;
      }
    }
    return Result;
  } catch (const std::exception& E) {
    Logger().Error(E.what());
    return false;
  }
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
  if (!FileExists(FWorkspaceFile)) {
    Logger().Error("workspace file: " + TextUtil::EscapeControlChars(FWorkspaceFile) + " not exists.");
    NoteOutcome(TRunExitCode::Failed);
    return;
  }
  Logger().Info(TextUtil::EscapeControlChars(FWorkspaceFile));
  for (const std::string& Line : ListFileLines(FWorkspaceFile)) {
    if (CmdLineStopRequested()) break;  // stopped from outside: no further session starts
    if (!FAbortMessage.empty()) break;  // a session could not go on: neither can the next
    // Each line is taken as a session file name. RunSession notes a failure for a missing one, and
    // the loop goes on.
    FSessionFile = Line;
    RunSession();
  }
}

void TDBConvertCmdLineProcessor::RunSession() {
  if (CmdLineStopRequested()) return;
  if (!FileExists(FSessionFile)) {
    Logger().Error("session file: " + TextUtil::EscapeControlChars(FSessionFile) + " not exists.");
    NoteOutcome(TRunExitCode::Failed);
    return;
  }
  Logger().Info(TextUtil::EscapeControlChars(FSessionFile));
  TConvertSessionObjectFactory* Factory = SessionObjectFactory();
  if (!Factory) {
    Logger().Error("can not run session file " + TextUtil::EscapeControlChars(FSessionFile) +
                   ": no session object factory.");
    NoteOutcome(TRunExitCode::Failed);
    return;
  }
  if (!Factory->IsSessionFile(FSessionFile)) {
    Logger().Error("invalid session file: " + TextUtil::EscapeControlChars(FSessionFile));
    NoteOutcome(TRunExitCode::Failed);
    return;
  }
  // A session that cannot be loaded raises: that ends the run, and the rest of a workspace.
  TRunSummary Summary = TConvertSessionCmdHandler(*Factory).Run(SessionDocument(FSessionFile), LogFile());
  // The first abort message is kept, so later sessions do not overwrite it.
  if (FAbortMessage.empty()) FAbortMessage = Summary.AbortMessage;
  NoteOutcome(static_cast<TRunExitCode>(Summary.ExitCode()));
}

void TDBConvertCmdLineProcessor::RunSqlFile() {
  TDBObjectFactory* Factory = nullptr;
  if (FSqlTarget == "source") Factory = FSourceDBObjectFactory;
  else if (FSqlTarget == "dest") Factory = FDestDBObjectFactory;
  else Factory = FSourceDBObjectFactory ? FSourceDBObjectFactory : FDestDBObjectFactory;
  if (!Factory) {
    Logger().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    NoteOutcome(TRunExitCode::Failed);
    return;
  }
  Logger().Info("start execute sql.");
  try {
    // The script is read inside the try, so an unreadable file is logged and noted as Failed, just
    // like an execution error.
    TUniSqlExecutor Executor(Factory->GetConnection());
    std::string Script = ReadTextFile(FSqlFile);
    Logger().Info(Script);
    if (!Executor.Execute(Script)) NoteOutcome(TRunExitCode::Failed);
  } catch (const std::exception& E) {
    Logger().Error(std::string("exception: ") + E.what());
    NoteOutcome(TRunExitCode::Failed);
  }
  // Logged after a failure too, so each start line has its end line.
  Logger().Info("end execute sql.");
}
