#include <cstdio>

#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

int RunExportCommand(int, char**) {
  std::fputs("tabrix-cli: 'export' is not built yet\n", stderr);
  return 2;
}

}  // namespace tabrix::cli
