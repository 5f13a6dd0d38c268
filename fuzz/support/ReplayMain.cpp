// The main of a replay program: every file named on the command line, and every file inside each
// folder named there (in name order), is given to LLVMFuzzerTestOneInput once. A fault aborts, so
// the exit status tells ctest; a missing folder is an error, an empty one is not.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

bool Replay(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", File.c_str());
    return false;
  }
  const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", File.c_str(), Data.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int Inputs = 0;
  bool Ok = true;
  for (int I = 1; I < argc; ++I) {
    const fs::path Arg = argv[I];
    std::error_code Ec;
    if (fs::is_directory(Arg, Ec)) {
      std::vector<fs::path> Files;
      for (const auto& E : fs::directory_iterator(Arg))
        if (E.is_regular_file()) Files.push_back(E.path());
      std::sort(Files.begin(), Files.end());
      for (const fs::path& F : Files) {
        Ok = Replay(F) && Ok;
        ++Inputs;
      }
    } else if (fs::is_regular_file(Arg, Ec)) {
      Ok = Replay(Arg) && Ok;
      ++Inputs;
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", argv[I]);
      Ok = false;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", Inputs);
  return Ok ? 0 : 1;
}
