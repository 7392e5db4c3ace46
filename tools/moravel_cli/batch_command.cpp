#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {

int RunBatchCommand(const GlobalOptions&, const std::vector<std::string>&) {
  return UsageError("batch: not built yet", "batch");
}

}  // namespace moravel::cli
