#include "engine/session/RttiUtil.h"

#include <mutex>
#include <unordered_map>

#include "log/Log.h"
#include "text/TextUtil.h"

namespace {

struct TRegistry {
  std::mutex Lock;
  std::unordered_map<std::string, TRttiUtil::TCreator> Creators;  // folded name -> creator
  std::unordered_map<std::string, TRttiUtil::TComponentCreator> ComponentCreators;
};

TRegistry& Registry() {
  static TRegistry R;
  return R;
}

[[noreturn]] void RaiseNotFound(const std::string& QualifiedName) {
  std::string Msg = "Can not find class type: " + QualifiedName;
  TLog::Global().Error(Msg);
  throw Exception(Msg);
}

}  // namespace

std::string TRttiUtil::QualifiedName(const std::string& BaseName) { return "U" + BaseName + ".T" + BaseName; }

void TRttiUtil::RegisterClass(const std::string& QualifiedName, TCreator Creator) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Creators[TextUtil::FoldCase(QualifiedName)] = std::move(Creator);
}

void TRttiUtil::RegisterComponentClass(const std::string& QualifiedName, TComponentCreator Creator) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.ComponentCreators[TextUtil::FoldCase(QualifiedName)] = std::move(Creator);
}

bool TRttiUtil::IsRegistered(const std::string& QualifiedName) {
  TRegistry& R = Registry();
  std::string Key = TextUtil::FoldCase(QualifiedName);
  std::lock_guard<std::mutex> Guard(R.Lock);
  return R.Creators.count(Key) > 0 || R.ComponentCreators.count(Key) > 0;
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const std::string& QualifiedName) {
  TRegistry& R = Registry();
  TCreator Creator;
  {
    std::lock_guard<std::mutex> Guard(R.Lock);
    auto It = R.Creators.find(TextUtil::FoldCase(QualifiedName));
    if (It != R.Creators.end()) Creator = It->second;
  }
  if (!Creator) RaiseNotFound(QualifiedName);
  return Creator();
}

std::unique_ptr<TObject> TRttiUtil::CreateComponent(const std::string& QualifiedName, TObject* Owner) {
  TRegistry& R = Registry();
  TComponentCreator Creator;
  {
    std::lock_guard<std::mutex> Guard(R.Lock);
    auto It = R.ComponentCreators.find(TextUtil::FoldCase(QualifiedName));
    if (It != R.ComponentCreators.end()) Creator = It->second;
  }
  if (Creator) return Creator(Owner);
  return CreateObject(QualifiedName);
}
