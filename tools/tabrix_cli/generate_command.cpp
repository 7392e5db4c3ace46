#include <cstdio>

#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

int RunGenerateCommand(int, char**) {
  std::fputs("tabrix-cli: 'generate' is not built yet\n", stderr);
  return 2;
}

}  // namespace tabrix::cli
