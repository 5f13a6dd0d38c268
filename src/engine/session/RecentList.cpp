#include "engine/session/RecentList.h"

#include <filesystem>

#include "platform/UserRegistry.h"

namespace {

const char* const ORDER_VALUE = "MRUList";

}  // namespace

std::vector<std::string> TRecentList::Items() const {
  std::vector<std::string> Names;
  const std::string Order = TUserRegistry::ReadString(FKey, ORDER_VALUE, "");
  for (char Letter : Order) {
    if (Letter < 'a' || Letter >= 'a' + CAPACITY) continue;
    std::string Name = TUserRegistry::ReadString(FKey, std::string(1, Letter), "");
    if (!Name.empty()) Names.push_back(Name);
    if (static_cast<int>(Names.size()) == CAPACITY) break;
  }
  return Names;
}

void TRecentList::Add(const std::string& FileName) {
  if (FileName.empty()) return;
  // Absolute, so that the entry names the same file from any working folder.
  std::error_code Ec;
  std::filesystem::path Path = std::filesystem::absolute(FileName, Ec);
  const std::string Name = Ec ? FileName : Path.lexically_normal().string();
  std::vector<std::string> Names = Items();
  std::erase(Names, Name);
  Names.insert(Names.begin(), Name);
  if (static_cast<int>(Names.size()) > CAPACITY) Names.resize(CAPACITY);
  std::string Order;
  for (size_t I = 0; I < Names.size(); ++I) {
    const char Letter = static_cast<char>('a' + I);
    TUserRegistry::WriteString(FKey, std::string(1, Letter), Names[I]);
    Order += Letter;
  }
  TUserRegistry::WriteString(FKey, ORDER_VALUE, Order);
}
