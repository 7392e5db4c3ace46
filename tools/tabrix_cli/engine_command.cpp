#include <cstdio>

#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

int RunEngineCommand(int, char**) {
  std::fputs("tabrix-cli: 'engine' is not built yet\n", stderr);
  return 2;
}

}  // namespace tabrix::cli
