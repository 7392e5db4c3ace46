// tabrix-cli: Tabrix's engine and generate road without the window.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform/console.h"
#include "common/platform/process.h"
#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {
namespace {

struct Command {
  const char* name;
  // Synopsis line, then what it does and its exit codes (also in README.md).
  const char* usage;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"engine",
     "usage: tabrix-cli engine\n"
     "  reads ./test.xml, writes ./tabrix.txt\n"
     "  exit 0 success, 1 the engine failed, 64 wrong command line\n",
     RunEngineCommand},
    {"generate",
     "usage: tabrix-cli generate TABLE [--namechain on|off] [--verbose]\n"
     "  checks TABLE (.csv, .xlsx or .xls), writes ./test.xml, runs the engine (./tabrix.txt);\n"
     "  a failed run lists every network fault with its rows; --verbose adds the engine's lines\n"
     "  exit 0 success or empty table, 1 the engine failed, 2 faulty row,\n"
     "  3 test.xml not written, 4 TABLE unreadable, 5 folder busy, 64 wrong command line\n",
     RunGenerateCommand},
    {"export",
     "usage: tabrix-cli export TABLE OUT\n"
     "  writes TABLE into the workbook OUT from ./SourceFile.xlsx (or .xls)\n"
     "  exit 0 success, 4 failure, 64 wrong command line\n",
     RunExportCommand},
    {"plan",
     "usage: tabrix-cli plan [--svg FILE] [--html FILE]\n"
     "  runs the engine like 'engine' and draws its address plan (./plan.svg by default)\n"
     "  exit 0 success, 1 the engine failed (the picture shows why), 2 FILE is ./test.xml or\n"
     "  ./tabrix.txt (nothing run or written), 3 a picture not written, 64 wrong command line\n",
     RunPlanCommand},
};

const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands)
    if (std::strcmp(command.name, name) == 0) return &command;
  return nullptr;
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

void PrintUsage(std::FILE* out) {
  for (const Command& command : kCommands) std::fputs(command.usage, out);
}

}  // namespace

int UsageError(const char* command, const std::string& problem) {
  std::fprintf(stderr, "tabrix-cli %s: %s\n", command, problem.c_str());
  if (const Command* found = FindCommand(command)) std::fputs(found->usage, stderr);
  return kExitUsage;
}

}  // namespace tabrix::cli

int main(int argc, char** argv) {
  using namespace tabrix::cli;
  // A file-size limit then fails the write with EFBIG, which is reported with
  // the file's name like a full disk, instead of ending the program silently.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  common::UseUtf8Console();
  // Ctrl+C or SIGTERM ends the program at once (no command has work worth
  // finishing); a running .xls conversion ends with it, LibreOffice and its
  // temporary folder included. Our own temporaries go at a later run.
  common::AddSignalCleanup(common::EndChildrenNow);
  common::InstallInterruptHandler(/*endAt=*/1);
  if (argc < 2) {
    std::fputs("tabrix-cli: no command given\n", stderr);
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (IsHelp(argv[1])) {
    PrintUsage(stdout);
    return 0;
  }
  const Command* command = FindCommand(argv[1]);
  if (command == nullptr) {
    std::fprintf(stderr, "tabrix-cli: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return kExitUsage;
  }
  for (int i = 2; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      std::fputs(command->usage, stdout);
      return 0;
    }
  }
  return command->run(argc - 2, argv + 2);
}
