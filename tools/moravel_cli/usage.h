// moravel-cli's usage texts, made from Moravel's jobs table so that a new
// job appears in them without a second list. A wrong command line exits 2
// with a pointer to these texts; --help prints them and exits 0.
#pragma once

#include <cstdio>
#include <string>

#include "moravel/app/workflows/jobs.h"

namespace moravel::cli {

// Exit status of every wrong command line, whatever the command.
inline constexpr int kUsageExit = 2;

// The whole program: every command, one line each.
void PrintUsage(std::FILE* out);
// One single-device command: its synopsis, its button, its argument and exit status.
void PrintJobUsage(const Job& job, std::FILE* out);
void PrintBatchUsage(std::FILE* out);
void PrintScanUsage(std::FILE* out);
void PrintInventoryUsage(std::FILE* out);

// "IP NUMBER", "IP [--yes]", "IP": what follows the command's name.
std::string JobSynopsis(const Job& job);

// Prints "moravel-cli: <what>" and the way to the usage text on standard
// error; returns kUsageExit. `command` names the command whose usage helps
// (empty: the whole program).
int UsageError(const std::string& what, const std::string& command = "");

}  // namespace moravel::cli
