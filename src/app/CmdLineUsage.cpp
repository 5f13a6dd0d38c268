/*
 * Answers the program's own options before any run. FindCmdLineOption scans the arguments for the
 * first help, version or unknown "--" option, CmdLineUsage builds the help text around the given
 * program name, and CmdLineVersion pairs that name with the built-in version. None of them keeps
 * state, so they can be called in any order.
 */
#include "app/CmdLineUsage.h"

#ifndef TAVROLIN_VERSION
// A build that defines no version still compiles, and "--version" then prints "unknown".
#define TAVROLIN_VERSION "unknown"
#endif

// Scans Args in order and returns at the first argument that decides, so ["a=1", "--version",
// "--help"] gives coVersion and the later "--help" is never seen. Arguments without a leading "--"
// (other than "-h") are skipped, so key=value pairs give coNone. Unknown is written only when the
// result is coUnknown.
TCmdLineOption FindCmdLineOption(const std::vector<std::string>& Args, std::string& Unknown) {
  for (const std::string& Arg : Args) {
    if (Arg == "--help" || Arg == "-h") return TCmdLineOption::coHelp;
    if (Arg == "--version") return TCmdLineOption::coVersion;
    // rfind from position 0 tests only for a "--" prefix. The known options are matched above, so
    // any other double-dash word lands here, even a bare "--".
    if (Arg.rfind("--", 0) == 0) {
      Unknown = Arg;
      return TCmdLineOption::coUnknown;
    }
  }
  return TCmdLineOption::coNone;
}

std::string CmdLineUsage(const std::string& AppName) {
  const std::string& N = AppName;
  return "Usage: " + N + " key=value ...\n"
         "       " + N + " --help | -h | --version\n"
         "Loads XML files into Oracle tables. Without arguments the graphical interface opens; with\n"
         "key=value arguments the program runs headless (keys ignore letter case; quote values with blanks).\n"
         "\n"
         "Actions (the first present runs):\n"
         "  workspace=FILE   run every session file listed in FILE, one per line\n"
         "  session=FILE     run one session file (.xif: one XML file, .xin: a folder of XML files)\n"
         "  dest_sql=FILE    run the SQL script FILE on the Oracle connection\n"
         "  sql=FILE         the same as dest_sql\n"
         "  logfile=FILE     append the run's log to FILE (its folder must exist)\n"
         "\n"
         "Logon (from the command line when any key names 'database' or 'server', otherwise from the\n"
         "[TargetDB] section of the session file):\n"
         "  oracle_database=HOST:PORT:SID | ALIAS   (short: database)\n"
         "  oracle_username=NAME                     (short: username)\n"
         "  oracle_password=TEXT                     (short: password; better TAVROLIN_ORACLE_PASSWORD)\n"
         "  oracle_mode=normal|sysdba|sysoper        (short: mode)\n"
         "  oracle_unicode=1|0                       (short: unicode)\n"
         "\n"
         "Exit codes:\n"
         "  0  every item was loaded without rejected rows\n"
         "  1  the run could not start (logon, session, log file, refused settings) or an item failed;\n"
         "     nothing was written by a session that was refused\n"
         "  2  the run finished with rejected rows (see the bad-record file), or it was stopped\n"
         "\n"
         "Environment:\n"
         "  TAVROLIN_ORACLE_PASSWORD   the Oracle password when the command line gives none\n"
         "  TAVROLIN_ORACLE_TRANSPORT  oci (default: Oracle Instant Client) or standin\n"
         "  ORACLE_HOME, TNS_ADMIN     where the Oracle client and tnsnames.ora are looked for\n"
         "  XDG_DATA_HOME, XDG_CONFIG_HOME  per-user folder and settings store\n"
         "\n"
         "See " + N + "(1) for details.\n";
}

std::string CmdLineVersion(const std::string& AppName) { return AppName + " " + TAVROLIN_VERSION + "\n"; }
