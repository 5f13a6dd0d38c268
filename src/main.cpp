// Program entry: with at least one argument the run is headless and the exit code tells its outcome
// (0 success, 1 could not start or an item failed, 2 rejected rows or stopped); without arguments
// the main window opens.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/AppServices.h"
#include "app/CmdLineUsage.h"
#include "app/Tavrolin.h"
#include "platform/AppSettings.h"
#include "text/Exception.h"
#ifdef TAVROLIN_WITH_GUI
#include "gui/main/GuiEntry.h"
#endif

namespace {

//! The graphical interface's installer; none when the interface is not built.
TAppServices::TInstaller InterfaceInstaller() {
#ifdef TAVROLIN_WITH_GUI
  return InstallGuiEntry;
#else
  return nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  TApp::SetProcessArgs(argc, argv);
  const std::string Name = TApp::AppNameOf(argc > 0 && argv[0] ? argv[0] : "tavrolin");
  std::string Unknown;
  switch (FindCmdLineOption(TApp::ProcessArgs(), Unknown)) {
    case TCmdLineOption::coHelp:
      std::fputs(CmdLineUsage(Name).c_str(), stdout);
      return 0;
    case TCmdLineOption::coVersion:
      std::fputs(CmdLineVersion(Name).c_str(), stdout);
      return 0;
    case TCmdLineOption::coUnknown:
      std::fprintf(stderr, "%s: unknown option \"%s\"; see %s --help\n", Name.c_str(), Unknown.c_str(), Name.c_str());
      return 1;
    case TCmdLineOption::coNone:
      break;
  }
#ifdef TAVROLIN_WITH_GUI
  const char* NoDisplay = nullptr;
  if (argc <= 1 && !GuiDisplayAvailable(NoDisplay)) {
    std::fprintf(stderr, "%s: %s; give key=value arguments to run headless.\n", Name.c_str(), NoDisplay);
    return 1;
  }
#endif
  try {
    // Installing the interface's entry makes no Qt object: that is made when the run is interactive.
    auto Services = std::make_unique<TAppServices>(Name, InterfaceInstaller());
    if (argc <= 1 && !TXmlToDB::HasGuiEntry()) {
      std::fprintf(stderr, "%s: the graphical interface is not built; give key=value arguments to run headless.\n",
                   Name.c_str());
      return 1;
    }
    TAppSettings::LoadAll();
    TTavrolin& App = TTavrolin::Instance();
    App.SetServices(std::move(Services));
    return App.Run();
  } catch (const EAbort&) {
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Name.c_str(), E.what());
    return 1;
  }
}
