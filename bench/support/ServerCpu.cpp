#include "support/ServerCpu.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

//! The text of /proc/<Pid>/stat behind the command's closing parenthesis ("" when unreadable: the
//! process may end while it is read, and the stream library may raise that read's error).
std::string StatFields(const std::filesystem::path& Stat) {
  std::string Text;
  try {
    std::ifstream In(Stat);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return "";
  }
  const size_t Close = Text.rfind(')');
  return Close == std::string::npos || Close + 2 > Text.size() ? std::string() : Text.substr(Close + 2);
}

}  // namespace

double ServerCpuSeconds(int BackendPid) {
  int Master = 0;
  const std::string Own = StatFields("/proc/" + std::to_string(BackendPid) + "/stat");
  if (Own.empty() || std::sscanf(Own.c_str(), "%*c %d", &Master) != 1 || Master <= 0) return 0;
  const double Tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double Sum = 0;
  std::error_code Error;  // a process ending while /proc is listed is no error here
  for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.empty() || Name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string Fields = StatFields(Entry.path() / "stat");
    int Ppid = 0;
    unsigned long long U = 0, S = 0;
    long long CU = 0, CS = 0;
    if (std::sscanf(Fields.c_str(), "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &Ppid, &U, &S,
                    &CU, &CS) != 5)
      continue;
    const int Pid = std::atoi(Name.c_str());
    if (Pid == Master || Ppid == Master) Sum += (static_cast<double>(U + S) + static_cast<double>(CU + CS)) / Tick;
  }
  return Sum;
}
