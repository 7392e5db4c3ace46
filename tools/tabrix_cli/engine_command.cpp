#include <cstdio>

#include "tabrix/engine/engine_run.h"
#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

// The engine alone in the current directory: ./test.xml in, ./tabrix.txt
// out. Standard output carries the engine's diagnostic lines untouched, so
// our own messages go to standard error.
int RunEngineCommand(int argc, char**) {
  if (argc != 0) return UsageError("engine", "takes no arguments");
  if (tabrix::GenerateConfigTable() == 1) return 0;
  if (std::FILE* document = std::fopen("test.xml", "rb")) {
    std::fclose(document);
    std::fputs("tabrix-cli: the engine run failed; ./tabrix.txt was not written\n", stderr);
  } else {
    std::fputs("tabrix-cli: cannot open ./test.xml\n", stderr);
  }
  return 1;
}

}  // namespace tabrix::cli
