#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/plan/plan_picture.h"
#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {

// The engine run of `tabrix-cli engine`, then its plan drawn: the picture
// is written on failure too (it shows the cause), and the exit code is the
// engine's unless a picture cannot be written (3).
int RunPlanCommand(int argc, char** argv) {
  std::string svgPath;
  std::string htmlPath;
  for (int i = 0; i < argc; ++i) {
    const bool svg = std::strcmp(argv[i], "--svg") == 0;
    const bool html = std::strcmp(argv[i], "--html") == 0;
    if ((!svg && !html) || i + 1 >= argc) {
      return UsageError("plan", std::string("unexpected argument '") + argv[i] + "'");
    }
    (svg ? svgPath : htmlPath) = argv[++i];
  }
  if (svgPath.empty() && htmlPath.empty()) svgPath = "plan.svg";

  EngineResult result;
  const int outcome = RunEngine(result);
  if (outcome != 1) {
    const std::string cause = FailureSentence(result.failure);
    std::fprintf(stderr, "tabrix-cli: the engine run failed; ./tabrix.txt was not written: %s\n",
                 cause.c_str());
  }
  std::string error;
  if (!svgPath.empty() && !common::WriteFileAtomically(common::PathFromUtf8(svgPath), PlanSvg(result), error)) {
    std::fprintf(stderr, "tabrix-cli plan: %s\n", error.c_str());
    return 3;
  }
  if (!htmlPath.empty() && !common::WriteFileAtomically(common::PathFromUtf8(htmlPath), PlanHtml(result), error)) {
    std::fprintf(stderr, "tabrix-cli plan: %s\n", error.c_str());
    return 3;
  }
  return outcome == 1 ? 0 : 1;
}

}  // namespace tabrix::cli
