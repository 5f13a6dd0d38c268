#include "engine/model/RelatedTablesMarks.h"

#include <utility>

#include "text/Exception.h"

namespace {

struct TMarked {
  std::string Path;
  TRelatedTable Table;
};

bool Below(const std::string& Path, const std::string& Ancestor) {
  return Path.size() > Ancestor.size() + 1 && Path.compare(0, Ancestor.size(), Ancestor) == 0 &&
         Path[Ancestor.size()] == '/';
}

//! The marks as Options' tables: each table's parent is its nearest marked ancestor; the list in
//! tree order (a parent's tables follow it, siblings in the order given).
void Store(TRelatedTablesOptions& Options, std::vector<TMarked> Marks) {
  const size_t N = Marks.size();
  std::vector<int> Parent(N, -1);
  for (size_t I = 0; I < N; ++I)
    for (size_t J = 0; J < N; ++J)
      if (I != J && Below(Marks[I].Path, Marks[J].Path) &&
          (Parent[I] < 0 || Marks[J].Path.size() > Marks[static_cast<size_t>(Parent[I])].Path.size()))
        Parent[I] = static_cast<int>(J);
  std::vector<size_t> Order;
  std::vector<int> NewIndex(N, 0);
  // Depth first from the record table: a table's children in the order given.
  std::vector<std::pair<int, size_t>> Stack;  // (parent mark, next candidate)
  Stack.emplace_back(-1, 0);
  while (!Stack.empty()) {
    auto& [Of, Next] = Stack.back();
    bool Descended = false;
    while (Next < N) {
      const size_t I = Next++;
      if (Parent[I] != Of) continue;
      Order.push_back(I);
      NewIndex[I] = static_cast<int>(Order.size());
      Stack.emplace_back(static_cast<int>(I), 0);
      Descended = true;
      break;
    }
    if (!Descended) Stack.pop_back();
  }
  std::vector<TRelatedTable> Tables;
  for (size_t I : Order) {
    TRelatedTable T = std::move(Marks[I].Table);
    const int P = Parent[I];
    T.Parent = P < 0 ? 0 : NewIndex[static_cast<size_t>(P)];
    T.Element = P < 0 ? Marks[I].Path : Marks[I].Path.substr(Marks[static_cast<size_t>(P)].Path.size() + 1);
    Tables.push_back(std::move(T));
  }
  Options.Tables = std::move(Tables);
}

std::vector<TMarked> Marks(const TRelatedTablesOptions& Options) {
  std::vector<TMarked> Out;
  const std::vector<std::string> Paths = RelatedTablesMarks::PathsFromRecord(Options);
  for (size_t I = 0; I < Paths.size(); ++I) Out.push_back({Paths[I], Options.Tables[I]});
  return Out;
}

}  // namespace

namespace RelatedTablesMarks {

std::vector<std::string> PathsFromRecord(const TRelatedTablesOptions& Options) {
  std::vector<std::string> Paths;
  for (size_t I = 0; I < Options.Tables.size(); ++I) {
    const TRelatedTable& T = Options.Tables[I];
    // A parent comes first in a valid list; one that does not is taken as the record table.
    const bool Nested = T.Parent > 0 && T.Parent <= static_cast<int>(I);
    Paths.push_back(Nested ? Paths[static_cast<size_t>(T.Parent - 1)] + "/" + T.Element : T.Element);
  }
  return Paths;
}

std::string PathFromRecord(const TRelatedTablesOptions& Options, int Index) {
  if (Index <= 0) return "";
  return PathsFromRecord(Options).at(static_cast<size_t>(Index - 1));
}

int FindByPath(const TRelatedTablesOptions& Options, const std::string& Path) {
  const std::vector<std::string> Paths = PathsFromRecord(Options);
  for (size_t I = 0; I < Paths.size(); ++I)
    if (Paths[I] == Path) return static_cast<int>(I) + 1;
  return 0;
}

int Mark(TRelatedTablesOptions& Options, const std::string& Path) {
  if (Path.empty()) throw Exception("The record element has the session's own table");
  if (const int Found = FindByPath(Options, Path)) return Found;
  if (static_cast<int>(Options.Tables.size()) >= TRelatedTablesOptions::MAX_TABLES)
    throw Exception("A session has at most " + std::to_string(TRelatedTablesOptions::MAX_TABLES) + " related tables");
  std::vector<TMarked> M = Marks(Options);
  M.push_back({Path, TRelatedTable{}});
  Store(Options, std::move(M));
  return FindByPath(Options, Path);
}

int Unmark(TRelatedTablesOptions& Options, const std::string& Path) {
  std::vector<TMarked> M = Marks(Options);
  const size_t Before = M.size();
  std::erase_if(M, [&](const TMarked& E) { return E.Path == Path || Below(E.Path, Path); });
  const int Removed = static_cast<int>(Before - M.size());
  if (Removed > 0) Store(Options, std::move(M));
  return Removed;
}

}  // namespace RelatedTablesMarks
