#include "engine/session/ConvertSession.h"

#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>

#include "engine/session/ConvertSessionObjectFactory.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;

namespace {

// True when Source and one of Others name the same file: equal texts, or the same file on disk. One
// status call for the source and one for each other name (the file of a folder is compared with the
// logs before it loads).
bool SameFileAsAny(const std::string& Source, std::initializer_list<const std::string*> Others) {
  if (Source.empty()) return false;
  struct stat SS {};
  bool Tried = false, HaveSource = false;
  for (const std::string* Other : Others) {
    if (Other->empty()) continue;
    if (Source == *Other) return true;
    if (!Tried) {
      Tried = true;
      HaveSource = ::stat(Source.c_str(), &SS) == 0;
    }
    struct stat SO {};
    if (HaveSource && ::stat(Other->c_str(), &SO) == 0 && SS.st_dev == SO.st_dev && SS.st_ino == SO.st_ino) return true;
  }
  return false;
}

}  // namespace

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> ConvertTypeOptions,
                                 const TSessionFileSetting& Setting, TConvertSessionObjectFactory& Factory)
    : TTaskSession(Setting), FFactory(Factory) {
  FConvertTypeOptions = ConvertTypeOptions.get();
  std::unique_ptr<TSourceSetOptions> SourceSet = Factory.NewSourceSetOptions(*FConvertTypeOptions);
  std::unique_ptr<TDestSetOptions> DestSet = Factory.NewDestSetOptions(*FConvertTypeOptions);
  std::unique_ptr<TItemMapOptions> ItemMap = Factory.NewItemMapOptions(*FConvertTypeOptions);
  auto RowsSelect = std::make_unique<TConvertRowsSelectOptions>();
  auto Misc = std::make_unique<TConvertMiscOptions>();
  auto Related = std::make_unique<TRelatedTablesOptions>();
  ItemMap->SetSourceSetOptions(SourceSet.get());
  ItemMap->SetDestSetOptions(DestSet.get());
  FSourceSetOptions = SourceSet.get();
  FDestSetOptions = DestSet.get();
  FItemMapOptions = ItemMap.get();
  FConvertRowsSelectOptions = RowsSelect.get();
  FConvertMiscOptions = Misc.get();
  FRelatedTablesOptions = Related.get();
  FModels.push_back(std::move(ConvertTypeOptions));
  FModels.push_back(std::move(SourceSet));
  FModels.push_back(std::move(DestSet));
  FModels.push_back(std::move(ItemMap));
  FModels.push_back(std::move(RowsSelect));
  FModels.push_back(std::move(Misc));
  FModels.push_back(std::move(Related));
  FConvertItem = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() {
  // The item refers to option objects; it goes first.
  FConvertItem.reset();
}

void TConvertSession::SaveToFile(const std::string& FileName) {
  TTaskSession::SaveToFile(FileName);
  SaveModels(FileName);
}

void TConvertSession::SaveModels(const std::string& FileName) {
  // Every option object writes its keys into one copy of the file, written once.
  TMyIniFile Ini = TMyIniFile::Load(FileName);
  SaveModels(Ini);
  Ini.UpdateFile();
}

void TConvertSession::SaveModels(TMyIniFile& Ini) {
  const std::string Section = MainSection();
  for (auto& M : FModels) M->Save(Ini, Section);
}

void TConvertSession::LoadFromFile(const std::string& FileName) { Load(TMyIniFile::Load(FileName)); }

void TConvertSession::Load(const TMyIniFile& Ini) {
  TTaskSession::LoadFromFile(Ini.FileName());
  LoadModels(Ini);
}

void TConvertSession::LoadModels(const TMyIniFile& Ini) {
  const std::string& FileName = Ini.FileName();
  TConvertTypeOptions& Type = *FConvertTypeOptions;
  // The types the option objects were made for.
  const std::string MadeForConvert = Type.ConvertType, MadeForSource = Type.SourceType, MadeForDest = Type.DestType,
                    MadeForStore = Type.SourceStoreType;
  const std::string Section = MainSection();
  for (auto& M : FModels) {
    M->Load(Ini, Section);
    M->AfterLoad();
  }
  // A file whose keys do not name both a source and a destination type was given its types by its
  // extension: it keeps them whole, so that what the session says it is (and what saving it writes)
  // is what its option objects are.
  if ((Type.SourceType.empty() || Type.DestType.empty()) && !MadeForSource.empty() && !MadeForDest.empty()) {
    Type.ConvertType = MadeForConvert;
    Type.SourceType = MadeForSource;
    Type.DestType = MadeForDest;
    Type.SourceStoreType = MadeForStore;
  }
  if (Type.ConvertType.empty()) Type.ConvertType = FFactory.ConvertTypeOfExtension(fs::path(FileName).extension().string());
  // A file without type keys keeps the types its extension gave the session.
  if (Type.SourceType.empty() || Type.DestType.empty()) {
    std::string S, D;
    if (TConvertTypeOptions::SplitConvertType(Type.ConvertType, S, D)) {
      if (Type.SourceType.empty()) Type.SourceType = S;
      if (Type.DestType.empty()) Type.DestType = D;
    }
  }
}

bool TConvertSession::SameAs(const TTaskSession& Other) const {
  const auto* O = dynamic_cast<const TConvertSession*>(&Other);
  if (!O || O->FModels.size() != FModels.size()) return false;
  for (size_t I = 0; I < FModels.size(); ++I)
    if (!FModels[I]->SameAs(*O->FModels[I])) return false;
  return true;
}

int TConvertSession::ItemCount() const { return FItemMapOptions->ItemCount(); }

bool TConvertSession::IsEmpty() const {
  return FFileName.empty() && (FDestSetOptions->GetDestDescription().empty() || ItemCount() == 0);
}

std::unique_ptr<TTaskSession> TConvertSession::NewSession() const {
  return FFactory.NewSession(FConvertTypeOptions->Clone());
}

std::string TConvertSession::GetDescription() const {
  return "From : " + FSourceSetOptions->SourceDescription() + "\r\n" + "To : " + FDestSetOptions->GetDestDescription();
}

std::string TConvertSession::SourceName() const { return FSourceSetOptions->SourceDescription(); }

void TConvertSession::ConfigOne(int Index) {
  FItemMapOptions->ConfigOne(Index);
  // The descriptions are built only for a debug log someone reads (a folder load configures once per file).
  if (TLogger& Log = TLog::Global(); Log.Wants(TLogLevel::Debug))
    for (auto& M : FModels) Log.Debug(M->GetDescription());
  TConvertItem& Item = *FConvertItem;
  Item.MultiItem = ItemCount() > 1;
  Item.ConvertTypeOptions = FConvertTypeOptions;
  Item.SourceOptions = FSourceSetOptions->SourceOptions();
  Item.DestOptions = FDestSetOptions->CurrentDestOptions();
  Item.ConvertRowsSelectOptions = FConvertRowsSelectOptions;
  Item.ConvertMiscOptions = FConvertMiscOptions;
  Item.RelatedTablesOptions = FRelatedTablesOptions;
  if (Item.SourceOptions && Item.SourceOptions->IsFileSource()) {
    const std::string Source = Item.SourceOptions->Description();
    if (Source == FConvertMiscOptions->LogFile || SameFileAsAny(Source, {&FConvertMiscOptions->LogFile, &RunLogFile}))
      throw Exception("Log File can not set to Source Data File.");
  }
}

bool TConvertSession::NeedConvert() const {
  TDestOptionsBase* Dest = FDestSetOptions->CurrentDestOptions();
  return !Dest || Dest->NeedConvert();
}

void TConvertSession::AfterConvertOne(int Index) { FItemMapOptions->AfterConvertOne(Index); }

std::string TConvertSession::CurrentSourceName() const {
  TSourceOptionsBase* Source = FSourceSetOptions->SourceOptions();
  return Source ? Source->DisplayFileName() : "";
}

std::string TConvertSession::CurrentDestName() const {
  TDestOptionsBase* Dest = FDestSetOptions->CurrentDestOptions();
  return Dest ? Dest->GetDestName() : "";
}
