// batch COMMAND LIST [ARG] [options]: one job over a device list, one line
// per finished device, each outcome journalled beside the report before it
// is shown, the report written at the end, Ctrl+C to stop.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/console.h"
#include "common/platform/file_open.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/report.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_inventory.h"
#include "moravel/presenter/batch_presenter.h"
#include "moravel/presenter/visible_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/inventory_access.h"
#include "tools/moravel_cli/progress_line.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {
namespace {

using namespace moravel::batch;

constexpr const char* kCommand = "batch";
// How long the main loop sleeps between looks at the interrupts, the journal's state and the end
// of the run.
constexpr auto kMonitorTick = std::chrono::milliseconds(50);
// The devices were worked on, but the report could not be written at the
// end (its journal, when there is one, still holds their outcomes).
constexpr int kReportNotWrittenExit = 3;

// The command line as parsed. Once ParseBatchArgs has returned 0, `job` is set, `list` is the
// second positional word, and `argument` is present exactly when the job takes one. A maxFailures
// of 0 means the option was not given, as the parser accepts only 1 or more.
struct BatchArgs {
  const Job* job = nullptr;
  std::string list;
  std::optional<std::string> argument;
  int jobs = kDefaultBatchJobs;
  std::string report;
  bool yes = false;
  int retries = 0;
  int maxFailures = 0;
  std::string onlyFailed;
  bool resend = false;
  std::optional<int> waitBackMinutes;
  std::optional<std::string> unlessVersion;
  bool checkFirst = false;
  std::optional<std::string> db;
};

// --only-failed RUN: a run number of the inventory, unless a file has that name.
bool IsRunNumber(const std::string& text, std::int64_t& run) {
  // Fifteen digits fit in 64 bits, so stoll below cannot overflow. Refusing a leading 0 also means
  // a run is never 0, which lets RunBatchCommand use 0 for "not a run number"; "007" is taken as a
  // file name.
  if (text.empty() || text.size() > 15 || text[0] == '0') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::error_code error;
  // If the lookup itself fails, exists() returns false and the text counts as a run number.
  if (std::filesystem::exists(common::PathFromUtf8(text), error)) return false;
  run = std::stoll(text);
  return true;
}

// Reads a whole decimal number within low..high and leaves `value` alone on failure, so a default
// stays in place.
bool ParseCount(const std::string& text, int low, int high, int& value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // The empty test is needed because strtol reads "" as 0 with `end` on the terminator, which
  // would pass where low is 0. errno catches overflow and `*end` catches trailing text such as
  // "12x".
  if (text.empty() || errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Returns 0 when the command line is good, else the usage error's exit.
int ParseBatchArgs(const std::vector<std::string>& args, BatchArgs& out) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next word as the option's value and moves `i` past it, so the loop does not see
    // that word again as an option or a positional. It fails only when the option is the last
    // word.
    const auto value = [&](const char* option, std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      (void)option;
      return true;
    };
    std::string text;
    if (arg == "--jobs") {
      if (!value("--jobs", text) || !ParseCount(text, 1, kMaxBatchJobs, out.jobs)) {
        return UsageError("--jobs takes a number from 1 to " + std::to_string(kMaxBatchJobs),
                          kCommand);
      }
    } else if (arg == "--report") {
      if (!value("--report", out.report) || out.report.empty()) {
        return UsageError("--report needs a file", kCommand);
      }
    } else if (arg == "--yes") {
      out.yes = true;
    } else if (arg == "--retries") {
      if (!value("--retries", text) || !ParseCount(text, 0, 100, out.retries)) {
        return UsageError("--retries takes a number from 0 to 100", kCommand);
      }
    } else if (arg == "--max-failures") {
      if (!value("--max-failures", text) || !ParseCount(text, 1, 1 << 30, out.maxFailures)) {
        return UsageError("--max-failures takes a number of 1 or more", kCommand);
      }
    } else if (arg == "--only-failed") {
      if (!value("--only-failed", out.onlyFailed) || out.onlyFailed.empty()) {
        return UsageError("--only-failed needs a report or a run number", kCommand);
      }
    } else if (arg == "--unless-version") {
      std::string version;
      if (!value("--unless-version", version) || version.empty()) {
        return UsageError("--unless-version needs a version", kCommand);
      }
      out.unlessVersion = version;
    } else if (arg == "--check-first") {
      out.checkFirst = true;
    } else if (arg == "--db") {
      std::string db;
      if (!value("--db", db) || db.empty()) return UsageError("--db needs a file, or off", kCommand);
      out.db = db;
    } else if (arg == "--resend") {
      out.resend = true;
    } else if (arg == "--wait-back") {
      // The bare form never takes the next word: in "--wait-back 5" the 5 becomes a positional.
      // Minutes are given only with "=".
      out.waitBackMinutes = kDefaultWaitBackMinutes;
    } else if (arg.starts_with("--wait-back=")) {
      int minutes = 0;
      // "--wait-back=" is 12 characters long, so "--wait-back=15" leaves "15"; nothing after the
      // "=" is refused as an empty number.
      if (!ParseCount(arg.substr(12), 1, kMaxWaitBackMinutes, minutes)) {
        return UsageError(
            "--wait-back takes minutes from 1 to " + std::to_string(kMaxWaitBackMinutes), kCommand);
      }
      out.waitBackMinutes = minutes;
    } else if (arg.starts_with("--") && arg.size() > 2) {
      return UsageError("unknown option '" + arg + "' for batch", kCommand);
    } else {
      // Words with a single dash, and "--" alone, also land here rather than being refused as
      // unknown options.
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return UsageError("missing COMMAND", kCommand);
  out.job = FindJob(positional[0]);
  if (out.job == nullptr) return UsageError("unknown command '" + positional[0] + "'", kCommand);
  if (positional.size() < 2) return UsageError("missing LIST", kCommand);
  out.list = positional[1];
  const Job& job = *out.job;
  // set-number takes each device's number from the list, never from ARG.
  const bool takesArgument = TakesArgument(job);
  // COMMAND and LIST, plus ARG for a job that takes one. The message below leaves COMMAND out of
  // its count: three positionals for a job without ARG are reported as "got 2 argument(s)".
  const size_t wanted = takesArgument ? 3 : 2;
  if (positional.size() != wanted) {
    std::string what = std::string("batch ") + job.name + " takes LIST";
    if (takesArgument) what += std::string(" ") + JobArgumentName(job.argument);
    if (job.argument == JobArgument::kDeviceNumber) what += " (the numbers come from column A)";
    return UsageError(what + ", got " + std::to_string(positional.size() - 1) + " argument(s)",
                      kCommand);
  }
  if (takesArgument) out.argument = positional[2];
  // Options that depend on the job or on each other are checked after the loop, so they may come
  // in any order and before COMMAND.
  if (out.waitBackMinutes && !job.traits.upgrade) {
    return UsageError(std::string("--wait-back is for the upgrade jobs, not ") + job.name, kCommand);
  }
  if (out.checkFirst && !out.unlessVersion) {
    return UsageError("--check-first is for --unless-version", kCommand);
  }
  if (out.resend && (!job.traits.upgrade || out.onlyFailed.empty())) {
    return UsageError("--resend is for an upgrade job with --only-failed", kCommand);
  }
  return 0;
}

// ROW<TAB>IP<TAB>OUTCOME<TAB>MESSAGE: the cell and the device's text with
// their control characters made visible, so neither can forge a line.
std::string ResultLine(const Device& device, const DeviceResult& result) {
  return std::to_string(device.row) + "\t" + ToUtf8(VisibleText(device.ip)) + "\t" +
         OutcomeName(result.outcome) + "\t" + ToUtf8(VisibleText(result.message));
}

// Prints one line per finished device and keeps the report.
class ConsoleObserver final : public BatchObserver {
 public:
  // Keeps references to the devices and the progress line, so both must outlive the observer.
  // `report` may be null when no report was asked for.
  ConsoleObserver(const std::vector<Device>& devices, std::FILE* out, ReportFile* report,
                  ProgressLine& progress)
      : m_devices(devices), m_out(out), m_report(report), m_progress(progress) {}

  void DeviceFinished(size_t index, const DeviceResult& result) override {
    // The report takes the outcome before the line is printed, so a result seen on the output has
    // already been handed to the journal.
    if (m_report) m_report->Update(index, result);
    m_progress.PrintLine(m_out, ResultLine(m_devices[index], result));
  }

 private:
  const std::vector<Device>& m_devices;
  std::FILE* m_out;
  ReportFile* m_report;
  ProgressLine& m_progress;
};

// Asks on standard error, which keeps the question out of the result lines. Anything but the
// listed spellings of yes is No, including an empty line and the end of input.
bool AskResetQuestion(const std::u16string& question) {
  const std::string text = ToUtf8(question);
  if (!common::IsTerminal(common::ConsoleStream::kInput)) {
    // No one can answer: the answer is No, and the technician is told why.
    std::fprintf(stderr,
                 "moravel-cli: batch reset: nothing was sent: \"%s\" needs an answer on a "
                 "terminal, and standard input is none; --yes answers it\n",
                 text.c_str());
    return false;
  }
  std::fprintf(stderr, "%s [y/N] ", text.c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::fputc('\n', stderr);
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

}  // namespace

// Runs a batch from command line to exit status. Everything that can be refused by reading files
// comes first: report path and lock, list, inventory, earlier results. Then the journal starts,
// devices at the given version are set aside, the reset is confirmed, and the presenter runs the
// rest while this thread watches for interrupts. Returns 0 when every result is good, 1 for failed
// devices, a declined reset or an output error, and separate codes for usage errors, a refused
// inventory and an unwritten report.
int RunBatchCommand(const GlobalOptions& globalOptions, const std::vector<std::string>& args) {
  BatchArgs batch;
  if (const int status = ParseBatchArgs(args, batch); status != 0) return status;
  GlobalOptions options = globalOptions;
  // A --db after "batch" overrides the one given before the command.
  if (batch.db) options.db = batch.db;
  std::int64_t onlyFailedRun = 0;
  // IsRunNumber also fills onlyFailedRun, so it has to be evaluated before the --db test. Zero
  // afterwards means that --only-failed was not given or names a file.
  if (!batch.onlyFailed.empty() && IsRunNumber(batch.onlyFailed, onlyFailedRun) &&
      options.db == "off") {
    return UsageError("--only-failed RUN reads the inventory, which --db off turns off", kCommand);
  }
  const Job& job = *batch.job;
  std::string error;
  if (!batch.report.empty() && !IsReportPath(batch.report, error)) {
    return UsageError("--report: " + error, kCommand);
  }
  // The report is written by rename: over the list or the earlier report it
  // would replace what it was made from.
  if (!batch.report.empty()) {
    // A run number is no file, so it is blanked here and the loop skips the comparison for it.
    const std::string onlyFailedFile = onlyFailedRun != 0 ? std::string() : batch.onlyFailed;
    for (const auto& [what, input] : {std::pair<const char*, const std::string&>{"the list", batch.list},
                                        {"the --only-failed report", onlyFailedFile}}) {
      if (!input.empty() && NamesSameFile(batch.report, input)) {
        std::fprintf(stderr, "moravel-cli: --report %s is %s %s: the report would replace it\n",
                     batch.report.c_str(), what, input.c_str());
        return kUsageExit;
      }
    }
  }
  // Checked and locked before the list is read: a report that cannot be
  // written is refused at once, not after a long list has been read.
  std::optional<ReportFile> report;
  if (!batch.report.empty()) {
    report.emplace(batch.report);
    if (!report->Open(error)) {
      std::fprintf(stderr, "moravel-cli: --report %s\n", error.c_str());
      return kUsageExit;
    }
  }
  std::u16string argument;
  if (batch.argument) {
    const auto decoded = FromUtf8Strict(*batch.argument);
    if (!decoded) return UsageError(std::string(JobArgumentName(job.argument)) + " is not UTF-8 text", kCommand);
    argument = *decoded;
  }

  BatchPresenter presenter;
  if (!presenter.LoadList(batch.list, error)) {
    std::fprintf(stderr, "moravel-cli: %s\n", error.c_str());
    return kUsageExit;
  }
  const DeviceList& list = presenter.List();
  if (!list.notice.empty()) std::fprintf(stderr, "moravel-cli: %s\n", list.notice.c_str());
  if (presenter.LacksNumbersFor(job)) {
    return UsageError("batch set-number needs a device table: the numbers come from its column A",
                      kCommand);
  }
  // Before anything is sent: a refused inventory stops the batch as a refused list does.
  std::unique_ptr<inventory::Inventory> db;
  if (!OpenRecordingInventory(options, db)) return kInventoryRefusedExit;
  // One slot for each device of the list, not for each one to be run: the indexes in `toRun` and
  // `skipped` address both this vector and list.devices. With five devices of which two are to
  // run, there are still five results.
  std::vector<DeviceResult> results(list.devices.size());
  std::vector<size_t> toRun = presenter.AllRows();
  if (onlyFailedRun != 0) {
    std::vector<ReportEntry> earlier;
    // `db` can be null further down, but a run number together with --db off was turned away
    // above. Entries are first read from that run, then matched to this list, which fills
    // `results` and sets which rows are left in `toRun`.
    if (!inventory::EarlierResultsOfRun(*db, onlyFailedRun, earlier, error) ||
        !ApplyEarlierReport(list.devices, earlier, results, toRun, error)) {
      std::fprintf(stderr, "moravel-cli: --only-failed %s: %s: %s\n", batch.onlyFailed.c_str(),
                   db->Path().c_str(), error.c_str());
      return kUsageExit;
    }
  } else if (!batch.onlyFailed.empty()) {
    std::vector<ReportEntry> earlier;
    std::string readFrom;
    if (!ReadEarlierResults(batch.onlyFailed, earlier, readFrom, error) ||
        !ApplyEarlierReport(list.devices, earlier, results, toRun, error)) {
      // rfind with position 0 tests for a prefix. An error that already begins with the file's
      // name is kept, so the name is not printed twice; "bad row" from a.csv would become "a.csv:
      // bad row".
      if (error.rfind(readFrom, 0) != 0) error = readFrom + ": " + error;
      std::fprintf(stderr, "moravel-cli: --only-failed %s\n", error.c_str());
      return kUsageExit;
    }
  }

  // Journalled before the first device is touched.
  if (report && !report->Start(list.devices, results, error)) {
    std::fprintf(stderr, "moravel-cli: --report %s\n", error.c_str());
    return kUsageExit;
  }
  // Counts as success when no report was asked for, so callers can choose the exit status without
  // testing for one.
  const auto writeReport = [&](const std::vector<DeviceResult>& finalResults) {
    std::string reason;
    if (report && !report->Write(finalResults, reason)) {
      std::fprintf(stderr, "moravel-cli: report not written: %s\n", reason.c_str());
      return false;
    }
    return true;
  };
  bool journalErrorShown = false;
  const auto showJournalError = [&] {
    // The error is shown once per run, though it is looked for during the loop and again after the
    // end.
    if (!report || journalErrorShown) return;
    const std::string reason = report->JournalError();
    if (reason.empty()) return;
    journalErrorShown = true;
    std::fprintf(stderr, "moravel-cli: journal not written, a kill now would lose outcomes: %s\n",
                 reason.c_str());
  };
  // After the report's checks: --check-first already talks to the devices.
  std::vector<size_t> skipped;
  // Versions come from the devices themselves with --check-first, otherwise from the inventory.
  // With neither, the map stays empty. A recording failure during the check is only shown, while
  // an inventory that cannot be read ends the command.
  if (batch.unlessVersion) {
    std::map<std::uint32_t, std::string> versions;
    if (batch.checkFirst) {
      std::string recordError;
      versions = ReadVersionsNow(list.devices, toRun, batch.jobs, options.limits, db.get(), recordError);
      if (!recordError.empty()) ShowRecordingError(recordError);
    } else if (db && !db->LastVersions(versions, error)) {
      std::fprintf(stderr, "moravel-cli: inventory %s: %s\n", db->Path().c_str(), error.c_str());
      return kInventoryRefusedExit;
    }
    inventory::SkipDevicesAtVersion(list.devices, versions, FromUtf8(*batch.unlessVersion), results,
                                    toRun, skipped);
    if (report) {
      // Skipped devices never reach the runner, so no DeviceFinished call will bring their results
      // to the report.
      for (size_t index : skipped) report->Update(index, results[index]);
    }
  }

  // The command line confirms every other job; only the reset asks.
  const BatchQuestion question = StartQuestion(job, list.devices, toRun);
  if (question.kind == BatchQuestion::Kind::kReset && !batch.yes &&
      !AskResetQuestion(question.text)) {
    // A declined reset still completes the report, with the results held so far. `results` has not
    // been moved from yet at this point.
    return writeReport(results) ? 1 : kReportNotWrittenExit;
  }

  // From here on result lines go to `out`, and every later return has to close it.
  std::FILE* out = TakeStandardOutput();
  if (out == nullptr) return 1;
  // Interrupts are counted, never fatal here: the loop below turns the first
  // into a stop and the second into a cancel, and the report is written.
  common::InstallInterruptHandler(0);

  BatchJobChoices choices;
  choices.job = &job;
  choices.argument = argument;
  // With an error code, current_path gives an empty path on failure instead of throwing.
  std::error_code cwdError;
  choices.folders = BatchFolders::ForConsole(
      options.haveWorkdir ? std::optional<std::u16string>(options.workingFolder) : std::nullopt,
      FromUtf8(common::Utf8FromPath(std::filesystem::current_path(cwdError))));
  choices.limits = options.limits;
  choices.waitBack = BatchWaitBack(job, batch.waitBackMinutes.has_value(),
                                   batch.waitBackMinutes.value_or(kDefaultWaitBackMinutes));
  choices.resend = batch.resend;
  BatchOptions runOptions;
  runOptions.jobs = batch.jobs;
  runOptions.retries = batch.retries;
  runOptions.maxFailures = batch.maxFailures;

  ProgressLine progressLine;
  // Results travel from the runner to the recorder, when there is an inventory, then to this
  // observer, which updates the report and prints. Without an inventory the runner calls the
  // observer directly.
  ConsoleObserver observer(list.devices, out, report ? &*report : nullptr, progressLine);
  // Each result is in the inventory before its line is printed.
  std::optional<inventory::BatchRecorder> recorder;
  if (db) {
    recorder.emplace(*db, list.devices, job.name, &observer);
    // The run's size covers skipped devices too: 10 left to run and 2 skipped make 12. The skipped
    // results are recorded at once, before their lines are printed below.
    if (!recorder->Begin(RunStartFor(job.name, batch.argument.value_or(""), batch.list,
                                     static_cast<std::int64_t>(toRun.size() + skipped.size())),
                         error) ||
        !recorder->RecordNow(skipped, results, error)) {
      std::fprintf(stderr, "moravel-cli: inventory %s: %s\n", db->Path().c_str(), error.c_str());
      std::fclose(out);
      // The runner has not started, so `results` is still whole and the report can be written from
      // it.
      return writeReport(results) ? kInventoryRefusedExit : kReportNotWrittenExit;
    }
  }
  for (size_t index : skipped) {
    progressLine.PrintLine(out, ResultLine(list.devices[index], results[index]));
  }

  // The runner takes the results over; the report gets them back at the end.
  presenter.Begin(BatchJobSettings(choices), std::move(toRun), std::move(results), runOptions,
                  recorder ? static_cast<BatchObserver*>(&*recorder) : &observer);
  int signalsSeen = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (!presenter.Finished()) {
    std::this_thread::sleep_for(kMonitorTick);
    // Passes on each interrupt exactly once. If two arrive during one sleep, the count goes from 0
    // to 2 and RequestStop is called twice in this turn, so the second one is not lost.
    for (const int signals = common::InterruptCount(); signalsSeen < signals; ++signalsSeen) {
      presenter.RequestStop();
    }
    if (!journalErrorShown && report && !report->JournalError().empty()) {
      // The progress line is ended first, so the message does not run on behind it.
      progressLine.End();
      showJournalError();
    }
    const auto now = std::chrono::steady_clock::now();
    // Redrawn at most every 200 ms, about every fourth turn of the loop, and not at all when there
    // is no terminal.
    if (progressLine.OnTerminal() && now - lastProgress >= std::chrono::milliseconds(200)) {
      lastProgress = now;
      const BatchProgress progress = presenter.Progress();
      // Cancelling is tested first, so it is the state shown when both flags are set.
      progressLine.Show(CountsText(
          progress.counts, std::chrono::duration<double>(progress.elapsedSeconds), false,
          progress.cancelled ? " (cancelling)" : progress.stopping ? " (stopping)" : ""));
    }
  }
  const std::vector<DeviceResult> finalResults = presenter.End();
  const bool ok = AllOk(finalResults);
  // The last results are printed and journalled once they are recorded.
  std::string recordingError;
  // Must come before the progress line is ended and the report is written, since ending the
  // recorder can still bring out results. A failure gets the inventory's path put before it.
  if (recorder && !recorder->End(recordingError)) recordingError = db->Path() + ": " + recordingError;
  progressLine.End();
  showJournalError();
  // An error from earlier in the run is used only when ending the recorder gave none, so one
  // message at most is shown.
  if (recorder && recordingError.empty()) recordingError = recorder->Error();
  if (!recordingError.empty()) ShowRecordingError(recordingError);
  const bool reportWritten = writeReport(finalResults);
  std::fflush(stdout);
  // Closing flushes what is still buffered, so a full disk or a closed pipe may show up only here.
  // This status goes before the report's, because the result lines themselves may be incomplete.
  if (std::fclose(out) != 0) return 1;
  if (!reportWritten) return kReportNotWrittenExit;
  return ok ? 0 : 1;
}

}  // namespace moravel::cli
