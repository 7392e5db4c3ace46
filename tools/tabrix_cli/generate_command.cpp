// tabrix-cli generate TABLE [--namechain on|off]: the button "生成配置表"
// on a table file, in the current directory. Messages are the dialog's, in
// UTF-8: "success！" on standard output, errors on standard error.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tabrix/engine/engine_result.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/generate_command.h"
#include "tools/tabrix_cli/commands.h"
#include "tools/tabrix_cli/console_prompter.h"
#include "tools/tabrix_cli/table_source.h"

namespace tabrix::cli {
namespace {

// Exit statuses, also listed in README.md.
constexpr int kExitSuccess = 0;        // success, or an empty table
constexpr int kExitEngineFailed = 1;
constexpr int kExitRowFault = 2;
constexpr int kExitWriteFailed = 3;
constexpr int kExitTableUnreadable = 4;
constexpr int kExitFolderBusy = 5;  // another generate held the folder for 5 s

int Usage(const std::string& problem) { return UsageError("generate", problem); }

}  // namespace

int RunGenerateCommand(int argc, char** argv) {
  const char* tablePath = nullptr;
  bool nameChain = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--namechain") == 0) {
      if (i + 1 >= argc) return Usage("--namechain needs 'on' or 'off'");
      const char* value = argv[++i];
      if (std::strcmp(value, "on") == 0) nameChain = true;
      else if (std::strcmp(value, "off") == 0) nameChain = false;
      else return Usage("--namechain needs 'on' or 'off'");
    } else if (std::strncmp(arg, "--", 2) == 0) {
      return Usage(std::string("unknown option ") + arg);
    } else if (tablePath == nullptr) {
      tablePath = arg;
    } else {
      return Usage("only one TABLE may be given");
    }
  }
  if (tablePath == nullptr) return Usage("no TABLE given");

  DeviceTable table;
  std::string error;
  if (!LoadTableFile(tablePath, table, error)) {
    std::fprintf(stderr, "tabrix-cli generate: cannot read the table: %s\n", error.c_str());
    return kExitTableUnreadable;
  }

  ConsolePrompter prompter;
  NetItemList segments;
  const GenerateResult result =
      GenerateConfiguration(table, segments, nameChain, prompter, std::function<EngineVerdict()>([] {
        // The engine's diagnostic lines share standard output with our messages.
        EngineResult engine;
        EngineVerdict verdict{RunEngine(engine), {}};
        // A tabrix.txt that could not be written is named with the system's
        // reason, like test.xml; the plan's own faults speak through the box.
        if (engine.failure.kind == EngineFailureKind::kDumpNotWritten) verdict.failure = engine.failure.reason;
        std::fflush(stdout);
        return verdict;
      }));
  // The box's fixed text says what failed; this line says where and why.
  if (!result.failure.empty()) std::fprintf(stderr, "tabrix-cli generate: %s\n", result.failure.c_str());
  switch (result.outcome) {
    case GenerateOutcome::kEmptyTable:
    case GenerateOutcome::kSuccess: return kExitSuccess;
    case GenerateOutcome::kRowFault: return kExitRowFault;
    case GenerateOutcome::kWriteFailed: return kExitWriteFailed;
    case GenerateOutcome::kEngineFailed: return kExitEngineFailed;
    case GenerateOutcome::kFolderBusy: return kExitFolderBusy;
  }
  return kExitEngineFailed;
}

}  // namespace tabrix::cli
