// Line counting speed on a generated 1 GiB text file: CountLines with the file's pages dropped from
// the page cache (cold) and in it (warm), the count cache's answer for an unchanged file, and
// `wc -l` on the same file, cold and warm. Prints MB/s (1 MB = 1,000,000 bytes).
//
//   bench_text_linecount [file] [size in MiB]   (default: a file in the temporary folder, 1024 MiB)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "textfile/FileLineCountCache.h"
#include "textfile/TxtFileLineCounter.h"

namespace {

using TClock = std::chrono::steady_clock;

// Lines of varying length (20 to 140 bytes), like records of a flat XML file.
void Generate(const std::string& Name, uint64_t Size) {
  std::FILE* F = std::fopen(Name.c_str(), "wb");
  if (!F) {
    std::perror(Name.c_str());
    std::exit(1);
  }
  std::string Block;
  uint64_t Seed = 12345, Written = 0;
  while (Written < Size) {
    Block.clear();
    while (Block.size() < (1 << 20)) {
      Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
      size_t Len = 20 + (Seed >> 33) % 121;
      Block += "  <order id=\"" + std::to_string(Seed % 100000) + "\">";
      Block.append(Len > Block.size() % 64 ? Len - 12 : 8, 'x');
      Block += "</order>\n";
    }
    size_t N = static_cast<size_t>(std::min<uint64_t>(Block.size(), Size - Written));
    std::fwrite(Block.data(), 1, N, F);
    Written += N;
  }
  std::fclose(F);
}

// Drops the file's clean pages from the page cache (no privileges needed).
void DropFromCache(const std::string& Name) {
  int Fd = ::open(Name.c_str(), O_RDONLY);
  if (Fd < 0) return;
  ::fdatasync(Fd);
  ::posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(Fd);
}

template <typename F>
double Seconds(F&& Work) {
  auto T0 = TClock::now();
  Work();
  return std::chrono::duration<double>(TClock::now() - T0).count();
}

void Report(const char* What, uint64_t Bytes, double Secs, const std::string& Result) {
  std::printf("%-34s %9.3f s %10.1f MB/s   %s\n", What, Secs, Bytes / 1e6 / Secs, Result.c_str());
}

std::string Wc(const std::string& Name) {
  std::string Cmd = "wc -l < '" + Name + "'";
  std::FILE* P = ::popen(Cmd.c_str(), "r");
  char Buf[64] = {0};
  if (P) {
    if (!std::fgets(Buf, sizeof Buf, P)) Buf[0] = 0;
    ::pclose(P);
  }
  std::string S = Buf;
  while (!S.empty() && (S.back() == '\n' || S.back() == ' ')) S.pop_back();
  return S + " lines";
}

}  // namespace

int main(int Argc, char** Argv) {
  std::string Name = Argc > 1 ? Argv[1] : (std::filesystem::temp_directory_path() / "tavrolin-linecount.txt").string();
  uint64_t Size = (Argc > 2 ? std::strtoull(Argv[2], nullptr, 10) : 1024) << 20;
  std::error_code Ec;
  if (std::filesystem::file_size(Name, Ec) != Size) {
    std::printf("generating %s (%llu bytes)\n", Name.c_str(), static_cast<unsigned long long>(Size));
    Generate(Name, Size);
  }
  std::string Lines;
  // Cold runs alternate between the two counters so that neither profits from the other's reads.
  for (int Round = 1; Round <= 2; ++Round) {
    DropFromCache(Name);
    Report("CountLines, cold", Size, Seconds([&] { Lines = std::to_string(CountLines(Name)) + " lines"; }), Lines);
    DropFromCache(Name);
    Report("wc -l, cold", Size, Seconds([&] { Lines = Wc(Name); }), Lines);
  }
  for (int Round = 1; Round <= 2; ++Round) {
    Report("CountLines, warm", Size, Seconds([&] { Lines = std::to_string(CountLines(Name)) + " lines"; }), Lines);
    Report("wc -l, warm", Size, Seconds([&] { Lines = Wc(Name); }), Lines);
  }
  CachedLineCount(Name);
  Report("CachedLineCount, unchanged file", Size,
         Seconds([&] { Lines = std::to_string(CachedLineCount(Name)) + " lines"; }), Lines);
  if (Argc <= 1) std::filesystem::remove(Name, Ec);
  return 0;
}
