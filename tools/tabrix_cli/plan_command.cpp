#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/plan/plan_picture.h"
#include "tools/tabrix_cli/commands.h"

namespace tabrix::cli {
namespace {

constexpr int kExitEngineFailed = 1;
constexpr int kExitOverInput = 2;  // a picture would replace test.xml or tabrix.txt
constexpr int kExitNotWritten = 3;

// Whether `output` names the same file as `input`, links followed; for
// files not there yet, whether the paths lead to the same place.
bool SameFile(const std::string& output, const char* input) {
  const std::filesystem::path out = common::PathFromUtf8(output);
  const std::filesystem::path in = common::PathFromUtf8(input);
  std::error_code ec;
  if (std::filesystem::exists(out, ec) && std::filesystem::exists(in, ec))
    return std::filesystem::equivalent(out, in, ec);
  const std::filesystem::path a = std::filesystem::weakly_canonical(out, ec);
  const std::filesystem::path b = std::filesystem::weakly_canonical(in, ec);
  return !ec && a == b;
}

}  // namespace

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
  // The engine reads the one and writes the other: a picture in their place
  // would destroy the configuration or the plan.
  for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--svg", svgPath},
                                     std::pair<const char*, const std::string&>{"--html", htmlPath}}) {
    if (path.empty()) continue;
    for (const char* input : {"test.xml", "tabrix.txt"}) {
      if (!SameFile(path, input)) continue;
      std::fprintf(stderr, "tabrix-cli plan: %s %s would replace ./%s; choose another FILE\n", option,
                   path.c_str(), input);
      return kExitOverInput;
    }
  }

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
    return kExitNotWritten;
  }
  if (!htmlPath.empty() && !common::WriteFileAtomically(common::PathFromUtf8(htmlPath), PlanHtml(result), error)) {
    std::fprintf(stderr, "tabrix-cli plan: %s\n", error.c_str());
    return kExitNotWritten;
  }
  return outcome == 1 ? 0 : kExitEngineFailed;
}

}  // namespace tabrix::cli
