#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {

int RunScanCommand(const std::vector<std::string>&) {
  return UsageError("scan: not built yet", "scan");
}

}  // namespace moravel::cli
