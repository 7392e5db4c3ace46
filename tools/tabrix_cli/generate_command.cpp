// tabrix-cli generate TABLE [--namechain on|off] [--verbose]: the button
// "生成配置表" on a table file, in the current directory. Messages are the
// dialog's, in UTF-8: "success！" on standard output, errors on standard
// error, and after a failed engine run every network fault of the table on
// a line of its own, naming its rows. The engine's diagnostic lines are
// for `--verbose` only: they speak of the engine's own workings, and say
// nothing a technician can act on that the fault lines do not.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_result.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/generate_command.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/table/text_codec.h"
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

class SilentSink : public DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

void PrintLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int RunGenerateCommand(int argc, char** argv) {
  const char* tablePath = nullptr;
  bool nameChain = true;
  bool verbose = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(arg, "--namechain") == 0) {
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
  std::string notice;
  if (!LoadTableFile(tablePath, table, error, notice)) {
    std::fprintf(stderr, "tabrix-cli generate: cannot read the table: %s\n", error.c_str());
    return kExitTableUnreadable;
  }
  if (!notice.empty()) std::fprintf(stderr, "tabrix-cli generate: %s\n", notice.c_str());

  ConsolePrompter prompter;
  NetItemList segments;
  SilentSink silent;
  if (!verbose) SetDiagnosticSink(&silent);
  EngineResult engine;
  const GenerateResult result =
      GenerateConfiguration(std::move(table), segments, nameChain, prompter, std::function<EngineVerdict()>([&engine] {
        // With --verbose the engine's diagnostic lines share standard output
        // with our messages. Only the failure is shown, so the plan's
        // devices are not kept.
        EngineVerdict verdict{RunEngine(engine, EngineDetail::kNoDevices), {}};
        // A tabrix.txt that could not be written is named with the system's
        // reason, like test.xml.
        if (engine.failure.kind == EngineFailureKind::kDumpNotWritten) verdict.failure = engine.failure.reason;
        std::fflush(stdout);
        return verdict;
      }));
  if (!verbose) SetDiagnosticSink(nullptr);
  // The box's fixed text says what failed; these lines say where and why.
  if (!result.failure.empty()) std::fprintf(stderr, "tabrix-cli generate: %s\n", result.failure.c_str());
  if (result.outcome == GenerateOutcome::kEngineFailed) {
    for (const NetworkFault& fault : result.networkFaults) PrintLine(ToUtf8(fault.cause));
    // Faults of another kind than the table's networks: the engine's own word.
    const std::string own = FailureSentence(engine.failure);
    if (result.networkFaults.empty() && engine.failure.kind != EngineFailureKind::kDumpNotWritten && !own.empty())
      PrintLine(own);
  }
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
