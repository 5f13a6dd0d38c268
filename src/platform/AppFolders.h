#pragma once
// Per-user folders of the program. The application folder holds "config.ini", the "recent." session
// dumps, "exception.log" and the wizard's run logs; the documents folder receives bad-record files
// that cannot be written beside their source and sessions saved under a bare name.
#include <string>

//! Name of the per-user application folder and of the documents sub-folder.
inline constexpr const char* APP_FOLDER_NAME = "Tavrolin";

//! $XDG_DATA_HOME/<Name>/ (default ~/.local/share/<Name>/), with a trailing "/", created (mode 0700)
//! when missing.
//! Raises Exception "Cannot create \"<path>\"" when the folder cannot be created.
std::string AppFolder(const std::string& Name = APP_FOLDER_NAME);

//! AppFolder(Name) + "exception.log": the error file of interactive mode. A Name that differs from
//! APP_FOLDER_NAME only in case (the executable "tavrolin") names the application folder itself; an
//! "exception.log" left in the folder of that other spelling is moved there when none is there yet.
std::string ExceptionLogPath(const std::string& Name);

//! The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, default ~/Documents), without a
//! trailing "/". Not created.
std::string DocumentsFolder();

//! DocumentsFolder() + "/Tavrolin/", created when missing (same error as AppFolder).
std::string DocumentsAppFolder();

//! $XDG_CONFIG_HOME (default ~/.config), without a trailing "/". Not created.
std::string UserConfigFolder();

//! The user's home folder ($HOME, else the password database entry).
std::string HomeFolder();

//! Creates Path and its parents when missing (owner-only); raises "Cannot create \"<Path>\"" on failure.
void ForceFolder(const std::string& Path);
