#include <cstdio>

#include "tabrix/engine/engine_run.h"
#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

// The engine alone in the current directory: ./test.xml in, ./tabrix.txt
// out. Standard output carries the engine's diagnostic lines untouched, so
// our own messages go to standard error.
int RunEngineCommand(int argc, char**) {
  if (argc != 0) return UsageError("engine", "takes no arguments");
  EngineResult result;
  // Only the failure is shown: the plan's devices are not kept.
  if (RunEngine(result, EngineDetail::kNoDevices) == 1) return 0;
  switch (result.failure.kind) {
    case EngineFailureKind::kDocumentNotAFile:
      std::fputs("tabrix-cli: ./test.xml: not a file\n", stderr);
      break;
    case EngineFailureKind::kDocumentUnreadable:
      std::fputs("tabrix-cli: cannot open ./test.xml\n", stderr);
      break;
    case EngineFailureKind::kNoRootElement:
      std::fputs("tabrix-cli: ./test.xml holds no <TABRIX> element (empty, cut short, or not UTF-16LE "
                 "text); ./tabrix.txt was not written\n",
                 stderr);
      break;
    default:
      std::fputs("tabrix-cli: the engine run failed; ./tabrix.txt was not written\n", stderr);
      break;
  }
  return 1;
}

}  // namespace tabrix::cli
