// tabrix-cli: Tabrix's engine and generate road without the window.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/platform/process.h"
#include "tools/tabrix_cli/commands.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: tabrix-cli engine\n"
      "         reads ./test.xml, writes ./tabrix.txt (exit 0 success, 1 failure)\n"
      "       tabrix-cli generate TABLE [--namechain on|off]\n"
      "         checks TABLE (.csv, .xlsx or .xls), writes ./test.xml and ./tabrix.txt\n"
      "       tabrix-cli export TABLE OUT\n"
      "         writes TABLE into the workbook OUT from ./SourceFile.xlsx (or .xls)\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit then fails the write with EFBIG, which is reported with
  // the file's name like a full disk, instead of ending the program silently.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl+C or SIGTERM during an .xls conversion ends LibreOffice too and
  // removes its temporary folder.
  common::EndChildrenOnTermination();
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "engine") == 0) return tabrix::cli::RunEngineCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "generate") == 0) return tabrix::cli::RunGenerateCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "export") == 0) return tabrix::cli::RunExportCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  std::fprintf(stderr, "tabrix-cli: unknown command '%s'\n", command);
  PrintUsage(stderr);
  return 2;
}
