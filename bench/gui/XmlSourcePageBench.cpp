// The wizard's XML source page on a large generated file (offscreen): the time from choosing the
// file until the element tree and the preview are shown, the time until the count of the whole
// file has come from the worker, the time to choose the record element again, and the process's
// peak memory (VmHWM). For comparison, the page's former reading (a document tree of the whole file)
// on a smaller file, as it needs several times the file's size in memory.
// Each measurement runs in a child process so that its peak memory is its own; the files are
// generated into a temporary folder and removed at the end.
//
// Usage: bench_gui_xmlsource [megabytes [document-megabytes]]   (defaults 1024 and 64; 0 skips)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/wizard/OpenXmlDlg.h"
#include "gui/wizard/XmlSourceController.h"
#include "source/XmlReader.h"
#include "source/XmlSourceOptions.h"
#include "support/ProcessMemory.h"
#include "support/RecordsXml.h"

namespace fs = std::filesystem;

namespace {

//! Bytes a record of GenerateRecordsXml takes, about.
constexpr double RECORD_BYTES = 257.0;

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

//! Runs Work in a child process; answers its exit status.
template <class TWork>
int InChild(TWork&& Work) {
  std::fflush(stdout);
  pid_t Pid = fork();
  if (Pid == 0) {
    int Code = Work();
    std::fflush(stdout);
    _exit(Code);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 1;
}

int PageRun(const std::string& File) {
  int Argc = 1;
  char Name[] = "bench_gui_xmlsource";
  char* Argv[] = {Name, nullptr};
  QApplication App(Argc, Argv);
  TOpenXmlDlg Page;
  TXmlSourceUIPackage Package;
  Package.Bind(&Page);
  TXmlSourceOptions Options;
  TXmlSourceController Controller;
  Controller.SetOptions(&Options);
  Controller.Init(&Package);
  TXmlSourceView& View = *Controller.XmlView();
  const double Before = ProcessMemoryMiB("VmHWM");

  auto Start = std::chrono::steady_clock::now();
  Controller.SetDataFile(File);
  const double FirstPreview = Seconds(Start);
  const double PreviewPeak = ProcessMemoryMiB("VmHWM");
  std::printf("  first preview  %.3f s  (tree: %s, preview rows %d, columns %d, \"%s\")\n", FirstPreview,
              Package.tvNodes->currentItem()->text(0).toUtf8().constData(), Package.grdSheet->rowCount(),
              Package.grdSheet->columnCount(), Package.lblRows->text().toUtf8().constData());
  std::printf("  peak memory    %.0f MiB at the first preview (%.0f MiB before the file)\n", PreviewPeak, Before);

  // The window's events go on while the worker counts.
  int Events = 0;
  while (View.Counting()) {
    App.processEvents(QEventLoop::AllEvents, 50);
    ++Events;
  }
  std::printf("  count arrived  %.3f s after choosing the file (\"%s\", %d event loop turns meanwhile)\n",
              Seconds(Start), Package.lblRows->text().toUtf8().constData(), Events);

  // Choosing the record element again: the root, then the record element.
  QTreeWidgetItem* Record = Package.tvNodes->currentItem();
  Start = std::chrono::steady_clock::now();
  Package.tvNodes->setCurrentItem(Record->parent());
  Package.tvNodes->setCurrentItem(Record);
  std::printf("  choose again   %.3f s (root, then the record element)\n", Seconds(Start));
  View.AwaitCount();
  std::printf("  peak memory    %.0f MiB in all\n", ProcessMemoryMiB("VmHWM"));
  return 0;
}

int DocumentRun(const std::string& File) {
  auto Start = std::chrono::steady_clock::now();
  TXmlReader R;
  R.SetStreaming(false);
  R.SetFileName(File);
  R.SetDataItem("<records>");
  R.FetchChildNames();
  R.SetDataItem("<records>|<record>");
  R.Open();
  std::printf("  first preview  %.3f s  (%d rows)\n", Seconds(Start), R.RowCount());
  std::printf("  peak memory    %.0f MiB\n", ProcessMemoryMiB("VmHWM"));
  return 0;
}

std::string Generate(const fs::path& Dir, int Megabytes) {
  const std::string File = (Dir / ("records-" + std::to_string(Megabytes) + "mb.xml")).string();
  const int Records = static_cast<int>(Megabytes * 1048576.0 / RECORD_BYTES);
  auto Start = std::chrono::steady_clock::now();
  GenerateRecordsXml(File, Records);
  std::printf("generated %s: %d records, %.0f MiB in %.1f s\n", File.c_str(), Records,
              static_cast<double>(fs::file_size(File)) / 1048576.0, Seconds(Start));
  return File;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Megabytes = Argc > 1 ? std::atoi(Argv[1]) : 1024;
  const int DocumentMegabytes = Argc > 2 ? std::atoi(Argv[2]) : 64;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string Pattern = (fs::temp_directory_path() / "tavrolin-bench-XXXXXX").string();
  std::vector<char> Buffer(Pattern.begin(), Pattern.end());
  Buffer.push_back('\0');
  if (!mkdtemp(Buffer.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path Dir(Buffer.data());
  int Code = 0;
  if (Megabytes > 0) {
    const std::string File = Generate(Dir, Megabytes);
    std::printf("source page, %d MB file:\n", Megabytes);
    Code |= InChild([&] { return PageRun(File); });
    fs::remove(File);
  }
  if (DocumentMegabytes > 0) {
    const std::string File = Generate(Dir, DocumentMegabytes);
    std::printf("former reading (document tree of the whole file), %d MB file:\n", DocumentMegabytes);
    Code |= InChild([&] { return DocumentRun(File); });
    std::printf("source page, %d MB file:\n", DocumentMegabytes);
    Code |= InChild([&] { return PageRun(File); });
  }
  fs::remove_all(Dir);
  return Code;
}
