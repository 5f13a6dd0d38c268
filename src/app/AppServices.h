#pragma once
// What the program installs into the core at start-up, gathered in one object that the application
// owns: the classes created by name and the database providers (RegisterAllClasses), the report of
// an error as one line on the error stream (until the graphical interface installs its own), the
// encoding of log lines in the locale's character set, and the graphical interface's entry when the
// interface is built (its installer is handed in by the program entry: app/ does not see gui/).
// A test makes one of its own. The destructor takes back the handlers and the entry; the
// registrations stay, being the same for every such object.
#include <functional>
#include <string>

class TAppServices {
public:
  using TInstaller = std::function<void()>;

  //! AppName starts each reported error line; InstallInterface (may be empty) installs the graphical
  //! interface's entry into the application object's class.
  explicit TAppServices(std::string AppName, const TInstaller& InstallInterface = nullptr);
  ~TAppServices();
  TAppServices(const TAppServices&) = delete;
  TAppServices& operator=(const TAppServices&) = delete;
};
