// One button's workflow against one device, played by the console dialog.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/console.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/link/address_list.h"
#include "moravel/link/cancel_token.h"
#include "moravel/link/utf8_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/console_dialog.h"
#include "tools/moravel_cli/inventory_access.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {
namespace {

batch::Outcome OutcomeOf(const batch::JobResult& result, const WorkflowOutcome& outcome) {
  if (result.ok) return batch::Outcome::kOk;
  if (result.unconfirmed) return batch::Outcome::kUnconfirmed;
  if (outcome.kind == OutcomeKind::kCancelled) return batch::Outcome::kCancelled;
  return batch::Outcome::kFailed;
}

}  // namespace

int RunJobCommand(const Job& job, const GlobalOptions& options,
                  const std::vector<std::string>& args) {
  const std::string name = job.name;
  std::vector<std::string> positional;
  bool yes = false;
  for (const std::string& arg : args) {
    if (job.traits.asks && arg == "--yes") {
      yes = true;
    } else if (arg.starts_with("--") && arg.size() > 2) {
      return UsageError("unknown option '" + arg + "' for " + name, name);
    } else {
      positional.push_back(arg);
    }
  }
  const bool takesArgument = job.argument != JobArgument::kNone;
  const size_t wanted = takesArgument ? 2 : 1;
  if (positional.size() != wanted) {
    return UsageError(name + " takes " + JobSynopsis(job) + ", got " +
                          std::to_string(positional.size()) + " argument(s)",
                      name);
  }

  ConsoleInputs inputs;
  const auto ip = FromUtf8Strict(positional[0]);
  if (!ip) return UsageError("IP is not UTF-8 text", name);
  // The IP box takes no 16th character.
  if (ip->size() > 15) return UsageError("IP holds more than 15 characters", name);
  inputs.ip = *ip;
  if (takesArgument) {
    const auto arg = FromUtf8Strict(positional[1]);
    if (!arg) return UsageError(std::string(JobArgumentName(job.argument)) + " is not UTF-8 text", name);
    inputs.arg = *arg;
  }
  inputs.answerYes = yes;

  // One device's job is a run of its own; it is open (unfinished) while the
  // exchange runs, so a killed command leaves a trace.
  std::unique_ptr<inventory::Inventory> db;
  if (!OpenRecordingInventory(options, db)) return kInventoryRefusedExit;
  // The device's texts are views: of copies of their own, since the inputs
  // move into the dialog.
  const std::u16string deviceIp = inputs.ip;
  batch::Device device;
  device.row = 1;
  device.ip = deviceIp;
  device.addressParsed = ParseDottedAddress(ToUtf8(inputs.ip), device.address);
  std::int64_t run = 0;
  std::string error;
  if (db) {
    run = db->BeginRun(RunStartFor(name, ToUtf8(inputs.arg), "", 1), error);
    if (run == 0) {
      std::fprintf(stderr, "moravel-cli: inventory %s: %s\n", db->Path().c_str(), error.c_str());
      return kInventoryRefusedExit;
    }
  }
  const auto started = std::chrono::steady_clock::now();

  std::FILE* messages = TakeStandardOutput();
  if (messages == nullptr) return 1;
  // Ctrl+C cancels the exchange, so the technician learns what the device
  // was left with (a whole package or part of it); a second one ends the
  // program at once. A job that asks first keeps the plain Ctrl+C: its
  // question waits on the terminal, where a cancel would go unnoticed.
  CancelToken cancel;
  std::atomic<bool> finished{false};
  std::thread watcher;
  if (!job.traits.asks) {
    common::InstallInterruptHandler(2);
    watcher = std::thread([&] {
      while (!finished.load()) {
        if (common::StopRequested()) {
          cancel.Cancel();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  int status;
  {
    ConsoleDialog dialog(std::move(inputs), messages);
    Workflows workflows(dialog);
    if (options.haveWorkdir) workflows.SetWorkingFolder(options.workingFolder);
    workflows.SetExchangeLimits(options.limits);
    workflows.SetCancelToken(&cancel);
    const WorkflowOutcome outcome = job.run(workflows);
    finished = true;
    if (watcher.joinable()) watcher.join();
    status = outcome.Ok() ? 0 : 1;
    if (db) {
      const batch::JobResult jobResult = batch::ResultOf(job, outcome);
      batch::DeviceResult result;
      result.outcome = OutcomeOf(jobResult, outcome);
      result.message = jobResult.message;
      result.attempts = 1;
      result.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (!db->RecordResult(run, inventory::RecordOf(device, result, name), error) ||
          !db->EndRun(run, inventory::LocalTimeText(), error)) {
        ShowRecordingError(db->Path() + ": " + error);
      }
    }
  }
  std::fflush(stdout);
  if (std::fclose(messages) != 0) return 1;
  return status;
}

}  // namespace moravel::cli
