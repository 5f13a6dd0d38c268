#pragma once
// The program's own command-line options, beside the key=value arguments of a headless run:
// "--help" / "-h" (a usage summary), "--version"; any other argument starting with "--" is an
// unknown option. main() answers them before a run starts.
#include <string>
#include <vector>

enum class TCmdLineOption { coNone, coHelp, coVersion, coUnknown };

//! The first of the program's own options among Args (coNone when there is none); Unknown receives
//! an unknown option's text.
TCmdLineOption FindCmdLineOption(const std::vector<std::string>& Args, std::string& Unknown);

//! Usage summary for "--help": actions, logon keys, exit codes, environment.
std::string CmdLineUsage(const std::string& AppName);

//! "<AppName> <version>" for "--version".
std::string CmdLineVersion(const std::string& AppName);
