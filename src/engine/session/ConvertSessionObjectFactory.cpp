/*
 * Maps session file extensions to convert types, convert types to session file settings, and a
 * source or destination type plus a role name to a class base name, then creates objects by those
 * names through TRttiUtil. Initialize empties each table and refills it through its Register call.
 * LoadConvertSession reads the document, takes the convert type options from its keys or else from
 * its extension, and resolves SelectFile destinations from the Unload section. NewSession then
 * builds a TConvertSession, whose constructor calls back into NewSourceSetOptions,
 * NewDestSetOptions and NewItemMapOptions before the session loads its keys. The shape of the
 * convert type (one-to-one, N-to-one, N-to-N) picks the class names through ShapeChoice.
 */
#include "engine/session/ConvertSessionObjectFactory.h"

#include <filesystem>

#include "engine/run/ConvertSessionExecutor.h"
#include "engine/run/LogConvertOutputer.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/RttiUtil.h"
#include "platform/UserRegistry.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;

namespace {

// Process-wide factory; null until SetSessionObjectFactory is called, and SessionObjectFactory
// returns it as it stands.
TConvertSessionObjectFactory* GFactory = nullptr;

// Set type strings handed to the source set's Setup for the N-to-1 and N-to-N shapes; one-to-one
// passes an empty set type.
const char* const SET_TYPE_N_TO_1 = "SetTypeNTo1";
const char* const SET_TYPE_N_TO_N = "SetTypeNToN";

// Csv and Tsv share the class entries registered under Txt: GetSourceTypeClass("Csv",
// "SourceOptions") searches for "Txt". Every other type, Txt included, is looked up as given.
std::string LookupKey(const std::string& Type) { return (Type == "Csv" || Type == "Tsv") ? "Txt" : Type; }

// Moves ownership to a pointer of T when the object is a T. A null Obj gives null without
// throwing. On a mismatch Obj still owns the object, so it is destroyed while the exception
// unwinds.
template <class T>
std::unique_ptr<T> Cast(std::unique_ptr<TObject> Obj, const std::string& BaseName) {
  if (!Obj) return nullptr;
  if (T* Typed = dynamic_cast<T*>(Obj.get())) {
    // Released only after the cast succeeded, so the object has exactly one owner at every step
    // and is never deleted twice.
    Obj.release();
    return std::unique_ptr<T>(Typed);
  }
  throw Exception("Class type " + TRttiUtil::QualifiedName(BaseName) + " is not of the role it was created for");
}

}  // namespace

TConvertSessionObjectFactory* SessionObjectFactory() { return GFactory; }
void SetSessionObjectFactory(TConvertSessionObjectFactory* Factory) { GFactory = Factory; }

// Each table is emptied right before its Register call, so a second Initialize does not append
// duplicate extensions or role entries to the list-backed tables.
void TConvertSessionObjectFactory::Initialize() {
  FExtensions.clear();
  RegisterExtensions();
  FSessionFileSettings.clear();
  RegisterSessionFileSettings();
  FFormClasses.clear();
  RegisterFormClasses();
  FSourceTypeClasses.clear();
  FDestTypeClasses.clear();
  RegisterTypeClasses();
}

// Kept as a list: registering an extension again appends it, and ConvertTypeOfExtension returns
// the first match, so the earlier registration wins.
void TConvertSessionObjectFactory::AddExtension(const std::string& Extension, const std::string& ConvertType) {
  FExtensions.emplace_back(Extension, ConvertType);
}

// Map assignment: a later setting for the same convert type replaces the earlier one.
void TConvertSessionObjectFactory::AddSessionFileSetting(const std::string& ConvertType, const TSessionFileSetting& Setting) {
  FSessionFileSettings[ConvertType] = Setting;
}

// Entries of one role are searched in registration order; the first one whose type matches and
// whose base name is not empty is used.
void TConvertSessionObjectFactory::AddSourceTypeClass(const std::string& Role, const std::string& SourceType,
                                                      const std::string& BaseName) {
  FSourceTypeClasses[Role].emplace_back(SourceType, BaseName);
}

void TConvertSessionObjectFactory::AddDestTypeClass(const std::string& Role, const std::string& DestType,
                                                    const std::string& BaseName) {
  FDestTypeClasses[Role].emplace_back(DestType, BaseName);
}

// The extension is compared exactly as fs::path gives it, leading dot and letter case included; a
// name without an extension is never a session file.
bool TConvertSessionObjectFactory::IsSessionFile(const std::string& FileName) const {
  const std::string Ext = fs::path(FileName).extension().string();
  if (Ext.empty()) return false;
  for (const auto& [E, Type] : FExtensions)
    if (E == Ext) return true;
  return false;
}

// Empty when no registered extension matches; LoadConvertSession then builds its options from that
// empty convert type.
std::string TConvertSessionObjectFactory::ConvertTypeOfExtension(const std::string& Extension) const {
  for (const auto& [E, Type] : FExtensions)
    if (E == Extension) return Type;
  return "";
}

// An unknown convert type yields a default-constructed setting instead of an error.
TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& ConvertType) const {
  auto It = FSessionFileSettings.find(ConvertType);
  return It == FSessionFileSettings.end() ? TSessionFileSetting() : It->second;
}

std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::LoadSession(const std::string& FileName) {
  return LoadConvertSession(FileName);
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadConvertSession(const std::string& FileName) {
  std::error_code Ec;
  // The error_code overload turns a missing path or a failed status call into false, so each case,
  // a folder too, throws with the file name instead of a filesystem exception.
  if (!fs::is_regular_file(FileName, Ec)) throw EInOutError("Session file not found: " + FileName);
  return LoadConvertSession(TMyIniFile::Load(FileName));
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadConvertSession(const TMyIniFile& Ini) {
  // Types named in the document's own keys take precedence; a null result means the document names
  // none, and the extension supplies the convert type.
  std::unique_ptr<TConvertTypeOptions> Options = TConvertTypeOptions::FromFile(Ini);
  if (!Options)
    Options = TConvertTypeOptions::FromConvertType(ConvertTypeOfExtension(fs::path(Ini.FileName()).extension().string()));
  // The concrete export type comes from the Unload section: DestType, or FileType when DestType is
  // empty or itself "SelectFile". "csv" in any case becomes "Txt". For SelectFileSet "Set" is
  // appended: FileType "csv" gives "TxtSet". With both keys empty, SelectFile becomes "" and
  // SelectFileSet becomes "Set".
  if (Options->DestType == "SelectFile" || Options->DestType == "SelectFileSet") {
    std::string ExportType = Ini.ReadString("Unload", "DestType", "");
    if (ExportType.empty() || ExportType == "SelectFile") ExportType = Ini.ReadString("Unload", "FileType", "");
    if (TextUtil::UpperCase(ExportType) == "CSV") ExportType = "Txt";
    Options->DestType = Options->DestType == "SelectFile" ? ExportType : ExportType + "Set";
  }
  // The option objects are built for the adjusted types before Load reads the keys into them;
  // LoadModels may then restore those types when the keys lack them.
  std::unique_ptr<TConvertSession> Session = NewSession(std::move(Options));
  Session->Load(Ini);
  return Session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> Options) {
  // The setting is chosen by the convert type as adjusted by the caller, after the SelectFile
  // resolution.
  TSessionFileSetting Setting = GetSessionFileSetting(Options->ConvertType);
  return std::make_unique<TConvertSession>(std::move(Options), Setting, *this);
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewExecutor(const std::string&) {
  return NewConvertExecutor();
}

std::unique_ptr<TConvertSessionExecutor> TConvertSessionObjectFactory::NewConvertExecutor() {
  return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string&, const std::string& LogFileName) {
  return NewLogOutputer(LogFileName);
}

std::unique_ptr<TLogConvertOutputer> TConvertSessionObjectFactory::NewLogOutputer(const std::string& LogFileName) {
  return std::make_unique<TLogConvertOutputer>(LogFileName);
}

// Two distinct failures: nothing registered under the role, or no entry of that type with a
// non-empty base name; the two messages tell them apart.
std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& SourceType, const std::string& Role) const {
  auto It = FSourceTypeClasses.find(Role);
  if (It == FSourceTypeClasses.end())
    throw Exception("TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: " +
                    SourceType + "/" + Role);
  const std::string Key = LookupKey(SourceType);
  for (const auto& [Type, Base] : It->second)
    if (Type == Key && !Base.empty()) return Base;
  throw Exception("TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: " + SourceType +
                  "/" + Role);
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& DestType, const std::string& Role) const {
  auto It = FDestTypeClasses.find(Role);
  if (It == FDestTypeClasses.end())
    throw Exception("TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: " + DestType +
                    "/" + Role);
  const std::string Key = LookupKey(DestType);
  for (const auto& [Type, Base] : It->second)
    if (Type == Key && !Base.empty()) return Base;
  throw Exception("TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: " + DestType + "/" +
                  Role);
}

// Base names are qualified before creation; the result's type is not checked here, so creators
// that need a particular type pass it through Cast.
std::unique_ptr<TObject> TConvertSessionObjectFactory::CreateByBaseName(const std::string& BaseName) {
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedName(BaseName));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewBySourceRole(const std::string& SourceType, const std::string& Role) {
  return CreateByBaseName(GetSourceTypeClass(SourceType, Role));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewByDestRole(const std::string& DestType, const std::string& Role) {
  return CreateByBaseName(GetDestTypeClass(DestType, Role));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceUIPackage(const std::string& T) {
  return NewBySourceRole(T, "SourceUIPackage");
}
// The base name is looked up once and handed to Cast as well, so a role mismatch error names the
// registered class.
std::unique_ptr<TSourceOptionsBase> TConvertSessionObjectFactory::NewSourceOptions(const std::string& T) {
  const std::string Base = GetSourceTypeClass(T, "SourceOptions");
  return Cast<TSourceOptionsBase>(CreateByBaseName(Base), Base);
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceController(const std::string& T) {
  return NewBySourceRole(T, "SourceController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceUIPackage(const std::string& T) {
  return NewBySourceRole(T, "SourceSetChoiceUIPackage");
}
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& T) {
  const std::string Base = GetSourceTypeClass(T, "SourceSetChoiceOptions");
  return Cast<TDataConvertModel>(CreateByBaseName(Base), Base);
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceController(const std::string& T) {
  return NewBySourceRole(T, "SourceSetChoiceController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestUIPackage(const std::string& T) {
  return NewByDestRole(T, "DestUIPackage");
}
std::unique_ptr<TDestOptionsBase> TConvertSessionObjectFactory::NewDestOptions(const std::string& T) {
  const std::string Base = GetDestTypeClass(T, "DestOptions");
  return Cast<TDestOptionsBase>(CreateByBaseName(Base), Base);
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestController(const std::string& T) {
  return NewByDestRole(T, "DestController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportUIPackage(const std::string& T) {
  return NewByDestRole(T, "FileExportUIPackage");
}
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewFileExportOptions(const std::string& T) {
  const std::string Base = GetDestTypeClass(T, "FileExportOptions");
  return Cast<TDataConvertModel>(CreateByBaseName(Base), Base);
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportController(const std::string& T) {
  return NewByDestRole(T, "FileExportController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainUIPackage(const std::string& T) {
  return NewByDestRole(T, "DestSetContainUIPackage");
}
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& T) {
  const std::string Base = GetDestTypeClass(T, "DestSetContainOptions");
  return Cast<TDataConvertModel>(CreateByBaseName(Base), Base);
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainController(const std::string& T) {
  return NewByDestRole(T, "DestSetContainController");
}

// Checked in order one-to-one, N-to-one, N-to-N, so the first matching shape decides. A convert
// type of none of them throws with the operation name and Describe(). An empty name for a shape
// means the caller handles that shape before calling.
std::string TConvertSessionObjectFactory::ShapeChoice(const char* Operation, const TConvertTypeOptions& Options,
                                                      const std::string& OneToOne, const std::string& NToOne,
                                                      const std::string& NToN) {
  if (Options.IsOneToOne()) return OneToOne;
  if (Options.IsNToOne()) return NToOne;
  if (Options.IsNToN()) return NToN;
  throw Exception(std::string("TConvertSessionObjectFactory.") + Operation + " Error ConvertTypeOptions: " + Options.Describe());
}

// Both N shapes use the N-item source set, given the base type of the source type and the matching
// set type string; one-to-one passes the source type whole.
std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& Options) {
  const std::string Base = ShapeChoice("NewSourceSetOptions", Options, "1ItemSourceSetOptions", "NItemSourceSetOptions",
                                       "NItemSourceSetOptions");
  auto Set = Cast<TSourceSetOptions>(CreateByBaseName(Base), Base);
  if (Options.IsOneToOne())
    Set->Setup(*this, Options.SourceType, "");
  else
    Set->Setup(*this, TConvertTypeOptions::BaseType(Options.SourceType), Options.IsNToOne() ? SET_TYPE_N_TO_1 : SET_TYPE_N_TO_N);
  return Set;
}

// ShapeChoice still runs for every shape so an unknown shape throws; for one-to-one and N-to-one
// its name goes unused and a one-item set is built directly around options created for DestType.
std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& Options) {
  const std::string Base = ShapeChoice("NewDestSetOptions", Options, "1ItemDestSetOptions", "1ItemDestSetOptions",
                                       "NItemDestSetOptions");
  if (Options.IsNToN()) return Cast<TDestSetOptions>(CreateByBaseName(Base), Base);
  return std::make_unique<T1ItemDestSetOptions>(Options.DestType, NewDestOptions(Options.DestType));
}

// As for the destination set, the one-to-one and N-to-one names only validate the shape; those two
// maps are constructed directly.
std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& Options) {
  const std::string Base =
      ShapeChoice("NewItemMapOptions", Options, "1To1ItemMapOptions", "NTo1ItemMapOptions", "NToNItemMapOptions");
  if (Options.IsOneToOne()) return std::make_unique<T1To1ItemMapOptions>();
  if (Options.IsNToOne()) return std::make_unique<TNTo1ItemMapOptions>();
  return Cast<TItemMapOptions>(CreateByBaseName(Base), Base);
}

// One-to-one uses the source type's own UI package, so ShapeChoice's empty one-to-one entry is
// never reached.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceAreaUIPackage(const TConvertTypeOptions& O) {
  if (O.IsOneToOne()) return NewSourceUIPackage(O.SourceType);
  return CreateByBaseName(ShapeChoice("NewSourceAreaUIPackage", O, "", "NItemSourceSetUIPackage", "NItemSourceSetUIPackage"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestAreaUIPackage(const TConvertTypeOptions& O) {
  if (O.IsOneToOne() || O.IsNToOne()) return NewDestUIPackage(O.DestType);
  return CreateByBaseName(ShapeChoice("NewDestAreaUIPackage", O, "", "", "NItemDestSetUIPackage"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetController(const TConvertTypeOptions& O) {
  return CreateByBaseName(
      ShapeChoice("NewSourceSetController", O, "1ItemSourceSetController", "NItemSourceSetController", "NItemSourceSetController"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetController(const TConvertTypeOptions& O) {
  return CreateByBaseName(
      ShapeChoice("NewDestSetController", O, "1ItemDestSetController", "1ItemDestSetController", "NItemDestSetController"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewExecuteUIPackage(const TConvertTypeOptions& O) {
  return CreateByBaseName(
      ShapeChoice("NewExecuteUIPackage", O, "ConvertExecuteUIPackage", "NItemConvertExecuteUIPackage", "NItemConvertExecuteUIPackage"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewExcuteController(const TConvertTypeOptions& O) {
  return CreateByBaseName(ShapeChoice("NewExcuteController", O, "ConvertSessionExecuteController",
                                      "NItemConvertSessionExecuteController", "NItemConvertSessionExecuteController"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapUIPackage(const TConvertTypeOptions& O) {
  return CreateByBaseName(ShapeChoice("NewItemMapUIPackage", O, "NullItemMapUIPackage", "NullItemMapUIPackage", "ItemMapUIPackage"));
}
// Unlike the other shape-based creators, an unknown shape returns null here instead of throwing.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapController(const TConvertTypeOptions& O) {
  if (!O.IsOneToOne() && !O.IsNToOne() && !O.IsNToN()) return nullptr;
  return CreateByBaseName(ShapeChoice("NewItemMapController", O, "NullItemMapController", "NullItemMapController",
                                      "NToNItemMapController"));
}
// Only a Table destination previews in a grid; every other destination gets PartUIPackage.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewUIPackage(const TConvertTypeOptions& O) {
  return CreateByBaseName(O.DestType == "Table" ? "GridPreviewUIPackage" : "PartUIPackage");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewController(const TConvertTypeOptions& O) {
  return CreateByBaseName(O.DestType == "Table" ? "GridPreviewController" : "NullPreviewController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapUIPackage(const TConvertTypeOptions& O) {
  const bool NoMap = O.DestType == "TableSet" || O.DestType == "MongoCollectionSet";
  return CreateByBaseName(NoMap ? "PartUIPackage" : "FieldMapUIPackage");
}
// Only the two set destinations have a field map controller; any other destination type throws.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& O) {
  if (O.DestType == "TableSet" || O.DestType == "MongoCollectionSet") return CreateByBaseName("NullFieldMapController");
  throw Exception("TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " + O.Describe());
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewConvertUIPackage(const TConvertTypeOptions& O) {
  return CreateByBaseName(O.IsNToN() ? "BatchConvertUIPackage" : "ConvertUIPackage");
}

// Rules are tried in order, so Table with Summary gets PreviewSummaryDlg before the general
// Summary rule. For Convert, any item type containing "Set", such as "XmlSet", gets OutputAllDlg.
// Dialogs are created as components with a null owner.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDialog(const std::string& ItemType, const std::string& DlgType) {
  std::string Base;
  if (ItemType == "Xml" && DlgType == "Source")
    Base = "OpenXmlDlg";
  else if (ItemType == "XmlSet" && DlgType == "SourceFirst")
    Base = "OpenXmlDlg";
  else if (ItemType == "XmlSet" && DlgType == "SourceSet")
    Base = "OpenFolderDlg";
  else if (ItemType == "Table" && DlgType == "Dest")
    Base = "SetTableDlg";
  else if (ItemType == "Table" && DlgType == "Summary")
    Base = "PreviewSummaryDlg";
  else if (DlgType == "Summary")
    Base = "SimpleSummaryDlg";
  else if (DlgType == "Convert")
    Base = ItemType.find("Set") != std::string::npos ? "OutputAllDlg" : "OutputDlg";
  else
    throw Exception("Error ItemType/DlgType: " + ItemType + "/" + DlgType);
  // The folder dialog's file mask ("*.xml;*.*") is set by the dialog class itself.
  return TRttiUtil::CreateComponent(TRttiUtil::QualifiedName(Base), nullptr);
}

// Plural noun for the items of a set source; any type but TableSet and MongoCollectionSet counts
// as files.
std::string TConvertSessionObjectFactory::ItemWord(const std::string& SourceType) {
  if (SourceType == "TableSet") return "tables";
  if (SourceType == "MongoCollectionSet") return "collections";
  return "files";
}

// Exact, case-sensitive match on the listed names; set types such as "XmlSet" are not file types
// here.
bool TConvertSessionObjectFactory::IsFileType(const std::string& Type) {
  static const char* const TYPES[] = {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"};
  for (const char* T : TYPES)
    if (Type == T) return true;
  return false;
}
