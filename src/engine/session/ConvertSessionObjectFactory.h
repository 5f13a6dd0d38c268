#pragma once
// The session object factory of conversion products. Tables filled by the product's subclass map
// session file extensions to convert types, convert types to session file settings, and source and
// destination types to the base names of the classes that implement each role; such a class is
// created by its qualified name "U" + base + ".T" + base through TRttiUtil. The shape of a session
// (one-to-one, N-to-one, N-to-N) decides the set and item-map classes.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/ConvertTypeOptions.h"
#include "engine/model/DestSetOptions.h"
#include "engine/model/ItemMapOptions.h"
#include "engine/model/SourceSetOptions.h"
#include "engine/session/SessionObjectFactory.h"
#include "engine/session/TaskSession.h"
#include "text/Object.h"

class TConvertSession;
class TConvertSessionExecutor;
class TLogConvertOutputer;
class TMyIniFile;

class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
  using TTypeList = std::vector<std::pair<std::string, std::string>>;  // type -> class base name

  TConvertSessionObjectFactory() = default;
  ~TConvertSessionObjectFactory() override = default;

  // Virtual operations in their fixed order.
  //! True when the extension equals, case-sensitively, one of the extension table's.
  bool IsSessionFile(const std::string& FileName) const override;
  std::unique_ptr<TTaskSession> LoadSession(const std::string& FileName) override;
  std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& FileName) override;
  std::unique_ptr<TOutputer> NewOutputer(const std::string& FileName, const std::string& LogFileName) override;
  virtual void RegisterExtensions() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterFormClasses() = 0;
  virtual void RegisterTypeClasses() = 0;
  //! The wizard's page dialog for an item type and a dialog type (GUI classes by registered name).
  virtual std::unique_ptr<TObject> NewDialog(const std::string& ItemType, const std::string& DlgType);
  virtual std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& Options);
  //! True: the field-map grid keeps its fifth column.
  virtual bool ShowFieldMapExtraColumn() const { return true; }

  //! LoadSession typed; raises like LoadSession.
  std::unique_ptr<TConvertSession> LoadConvertSession(const std::string& FileName);
  //! The session of a document parsed once (its file's name gives the extension): the type, the
  //! session and its option objects all read this document, which is not read again.
  std::unique_ptr<TConvertSession> LoadConvertSession(const TMyIniFile& Ini);
  std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> Options);
  std::unique_ptr<TConvertSessionExecutor> NewConvertExecutor();
  std::unique_ptr<TLogConvertOutputer> NewLogOutputer(const std::string& LogFileName);

  TSessionFileSetting GetSessionFileSetting(const std::string& ConvertType) const;
  std::string ConvertTypeOfExtension(const std::string& Extension) const;
  std::string GetSourceTypeClass(const std::string& SourceType, const std::string& Role) const;
  std::string GetDestTypeClass(const std::string& DestType, const std::string& Role) const;

  // By role, for a source type.
  std::unique_ptr<TObject> NewSourceUIPackage(const std::string& SourceType);
  std::unique_ptr<TSourceOptionsBase> NewSourceOptions(const std::string& SourceType);
  std::unique_ptr<TObject> NewSourceController(const std::string& SourceType);
  std::unique_ptr<TObject> NewSourceSetChoiceUIPackage(const std::string& SourceType);
  std::unique_ptr<TDataConvertModel> NewSourceSetChoiceOptions(const std::string& SourceType);
  std::unique_ptr<TObject> NewSourceSetChoiceController(const std::string& SourceType);
  // By role, for a destination type.
  std::unique_ptr<TObject> NewDestUIPackage(const std::string& DestType);
  std::unique_ptr<TDestOptionsBase> NewDestOptions(const std::string& DestType);
  std::unique_ptr<TObject> NewDestController(const std::string& DestType);
  std::unique_ptr<TObject> NewFileExportUIPackage(const std::string& DestType);
  std::unique_ptr<TDataConvertModel> NewFileExportOptions(const std::string& DestType);
  std::unique_ptr<TObject> NewFileExportController(const std::string& DestType);
  std::unique_ptr<TObject> NewDestSetContainUIPackage(const std::string& DestType);
  std::unique_ptr<TDataConvertModel> NewDestSetContainOptions(const std::string& DestType);
  std::unique_ptr<TObject> NewDestSetContainController(const std::string& DestType);

  // By the shape of the convert type options.
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& Options);
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& Options);
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewSourceAreaUIPackage(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewDestAreaUIPackage(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewSourceSetController(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewDestSetController(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewExecuteUIPackage(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewExcuteController(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewItemMapUIPackage(const TConvertTypeOptions& Options);
  //! None when no shape applies.
  std::unique_ptr<TObject> NewItemMapController(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewPreviewUIPackage(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewPreviewController(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewFieldMapUIPackage(const TConvertTypeOptions& Options);
  std::unique_ptr<TObject> NewConvertUIPackage(const TConvertTypeOptions& Options);

  //! "tables" for "TableSet", "collections" for "MongoCollectionSet", otherwise "files".
  static std::string ItemWord(const std::string& SourceType);
  //! True for "Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json" and "Rdf".
  static bool IsFileType(const std::string& Type);

  const std::vector<std::pair<std::string, std::string>>& Extensions() const { return FExtensions; }

protected:
  //! Fills the five tables through the four Register operations; a subclass calls it at the end of
  //! its constructor, when its overrides are in place.
  void Initialize();

  void AddExtension(const std::string& Extension, const std::string& ConvertType);
  void AddSessionFileSetting(const std::string& ConvertType, const TSessionFileSetting& Setting);
  void AddSourceTypeClass(const std::string& Role, const std::string& SourceType, const std::string& BaseName);
  void AddDestTypeClass(const std::string& Role, const std::string& DestType, const std::string& BaseName);

  //! The class base name for one-to-one, N-to-one or N-to-N; raises "TConvertSessionObjectFactory." +
  //! Operation + " Error ConvertTypeOptions: " + Describe when no shape applies.
  static std::string ShapeChoice(const char* Operation, const TConvertTypeOptions& Options, const std::string& OneToOne,
                                 const std::string& NToOne, const std::string& NToN);
  static std::unique_ptr<TObject> CreateByBaseName(const std::string& BaseName);

  std::vector<std::pair<std::string, std::string>> FExtensions;
  std::map<std::string, TSessionFileSetting> FSessionFileSettings;
  std::map<std::string, std::string> FFormClasses;
  std::map<std::string, TTypeList> FSourceTypeClasses;  // role -> types
  std::map<std::string, TTypeList> FDestTypeClasses;

private:
  std::unique_ptr<TObject> NewBySourceRole(const std::string& SourceType, const std::string& Role);
  std::unique_ptr<TObject> NewByDestRole(const std::string& DestType, const std::string& Role);
};

//! The process's factory; set by the application object (not owned here).
TConvertSessionObjectFactory* SessionObjectFactory();
void SetSessionObjectFactory(TConvertSessionObjectFactory* Factory);
