#pragma once
// The in-memory form of one session file: the option objects of an import in their fixed order
// (convert type, source set, destination set, item map, row selection, miscellaneous, related
// tables), and the
// convert item that the record loop works on. ConfigOne selects the item to convert next.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/model/DestSetOptions.h"
#include "engine/model/ItemMapOptions.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/model/SourceSetOptions.h"
#include "engine/session/ConvertItem.h"
#include "engine/session/TaskSession.h"

class TConvertSessionObjectFactory;
class TMyIniFile;

class TConvertSession : public TTaskSession {
public:
  //! Creates the option objects through Factory (kept, not owned) and the convert item.
  TConvertSession(std::unique_ptr<TConvertTypeOptions> ConvertTypeOptions, const TSessionFileSetting& Setting,
                  TConvertSessionObjectFactory& Factory);
  ~TConvertSession() override;

  //! Inherited steps, then SaveModels.
  void SaveToFile(const std::string& FileName) override;
  //! Load of the file, parsed once.
  void LoadFromFile(const std::string& FileName) override;
  //! Inherited steps with the document's file name, then each model's Load and AfterLoad in order;
  //! an empty ConvertType is then taken from the factory's extension table (by the document's name).
  void Load(const TMyIniFile& Ini);
  //! Only the models' part of Load (the file is neither kept as the session's file nor added to the
  //! recent list): for a copy of a session in memory, read back from a document SaveModels wrote.
  void LoadModels(const TMyIniFile& Ini);
  bool SameAs(const TTaskSession& Other) const override;
  //! SaveModels into the file, read once and written once; other keys of the file stay.
  void SaveModels(const std::string& FileName) override;
  //! Each model's Save into SectionName ("Convert" when empty).
  void SaveModels(TMyIniFile& Ini);
  int ItemCount() const override;
  bool IsEmpty() const override;
  std::unique_ptr<TTaskSession> NewSession() const override;
  //! "From : " + source description + "\r\n" + "To : " + destination description.
  std::string GetDescription() const override;
  //! The source set's description: the data file, the URL or the data folder.
  std::string SourceName() const override;

  //! Prepares item Index for conversion. Raises "Log File can not set to Source Data File." when the
  //! source file is the log file.
  void ConfigOne(int Index);
  bool NeedConvert() const;
  void AfterConvertOne(int Index);
  std::string CurrentSourceName() const;
  std::string CurrentDestName() const;
  //! The section the models are written to.
  std::string MainSection() const { return SectionName.empty() ? "Convert" : SectionName; }

  //! The log file of the current run when it is not LogFile (the command line's "logfile"); a
  //! source file that is the same file is refused like LogFile.
  std::string RunLogFile;

  TConvertTypeOptions& ConvertTypeOptions() const { return *FConvertTypeOptions; }
  TSourceSetOptions& SourceSetOptions() const { return *FSourceSetOptions; }
  TDestSetOptions& DestSetOptions() const { return *FDestSetOptions; }
  TItemMapOptions& ItemMapOptions() const { return *FItemMapOptions; }
  TConvertRowsSelectOptions& ConvertRowsSelectOptions() const { return *FConvertRowsSelectOptions; }
  TConvertMiscOptions& ConvertMiscOptions() const { return *FConvertMiscOptions; }
  TRelatedTablesOptions& RelatedTablesOptions() const { return *FRelatedTablesOptions; }
  const std::vector<std::unique_ptr<TDataConvertModel>>& Models() const { return FModels; }
  TConvertItem& ConvertItem() { return *FConvertItem; }

private:
  TConvertSessionObjectFactory& FFactory;
  std::vector<std::unique_ptr<TDataConvertModel>> FModels;  // owns the option objects, in their order
  TConvertTypeOptions* FConvertTypeOptions = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
  TItemMapOptions* FItemMapOptions = nullptr;
  TConvertRowsSelectOptions* FConvertRowsSelectOptions = nullptr;
  TConvertMiscOptions* FConvertMiscOptions = nullptr;
  TRelatedTablesOptions* FRelatedTablesOptions = nullptr;
  std::unique_ptr<TConvertItem> FConvertItem;
};
