// Subcommands of tabrix-cli. Each takes the arguments after its name and
// gives the process exit status. A new command adds its Run function here
// and one row to the command table in main.cpp (name, usage, function).
#pragma once

#include <string>

namespace tabrix::cli {

// One code for a wrong command line, on every command (BSD's EX_USAGE).
inline constexpr int kExitUsage = 64;

int RunEngineCommand(int argc, char** argv);    // tabrix-cli engine
int RunGenerateCommand(int argc, char** argv);  // tabrix-cli generate TABLE [--namechain on|off] [--verbose]
int RunExportCommand(int argc, char** argv);    // tabrix-cli export TABLE OUT
int RunPlanCommand(int argc, char** argv);      // tabrix-cli plan [--svg FILE] [--html FILE]

// Prints "tabrix-cli <command>: <problem>" and the command's usage to
// standard error; gives kExitUsage. Defined beside the command table.
int UsageError(const char* command, const std::string& problem);

}  // namespace tabrix::cli
