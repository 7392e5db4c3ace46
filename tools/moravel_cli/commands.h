// moravel-cli's commands. main() reads the options before the command
// (--workdir) and hands the rest of the command line to one of these; each
// returns the program's exit status.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "moravel/app/workflows/jobs.h"
#include "moravel/link/exchange_limits.h"

namespace moravel::cli {

struct GlobalOptions {
  // --workdir DIR, else the current directory; false only when neither
  // could be told.
  bool haveWorkdir = false;
  std::u16string workingFolder;  // absolute, no trailing "/", when haveWorkdir
  // --reply-timeout and --min-rate: every exchange's reply wait and rate.
  ExchangeLimits limits;
  // --db FILE or --db off; none: moravel.db in the working folder.
  std::optional<std::string> db;
};

// One button's workflow against one device: `args` is IP [ARG] [--yes].
int RunJobCommand(const Job& job, const GlobalOptions& options, const std::vector<std::string>& args);
// batch COMMAND LIST [ARG] [options]: `args` follows "batch".
int RunBatchCommand(const GlobalOptions& options, const std::vector<std::string>& args);
// scan RANGE|LIST [--jobs N]: `args` follows "scan".
int RunScanCommand(const GlobalOptions& options, const std::vector<std::string>& args);
// inventory [--db FILE] devices|runs|history|export ...: `args` follows "inventory".
int RunInventoryCommand(const GlobalOptions& options, const std::vector<std::string>& args);

// The messages' stream: the real standard output. Everything else printed to
// standard output (the link's diagnostic lines) is moved to standard error.
// nullptr (after a message on standard error) when that cannot be set up.
std::FILE* TakeStandardOutput();

}  // namespace moravel::cli
