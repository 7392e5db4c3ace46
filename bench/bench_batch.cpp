// The batch runner over fleets of stand-in devices (moravel-devsim child
// processes, so their memory is their own):
// - `version` over devices answering after 50 ms, with 1 job and with 64;
// - a 10,000-entry typed range at 64 jobs: 1,000 addresses served, the rest
//   refused at once by the loopback stack (one devsim serves about 1,000);
// - `upgrade-ext` of one package to 64 devices at 64 jobs: the batch reads
//   the package once and every device is sent from that one copy;
// - moravel-cli `scan` of a /24 where nothing answers, as a child process.
// Memory: the benchmark process's peak resident set for each benchmark alone
// (VmHWM, reset through /proc/self/clear_refs first) and getrusage's
// ru_maxrss (the whole process so far); the scan child's VmHWM while it runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/devsim_fleet.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/utf8_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace moravel::batch;

// Address blocks of their own, away from the tests' and bench_devsim's.
constexpr char kSlowFleet[] = "127.79.0.1-127.79.3.232";      // 1,000 devices
constexpr char kLargeList[] = "127.80.0.1-127.80.39.16";      // 10,000 entries
constexpr char kLargeListServed[] = "127.80.0.1-127.80.3.232";  // the first 1,000
constexpr char kUpgradeFleet[] = "127.81.0.1-127.81.0.64";    // 64 devices
constexpr char kScanRange[] = "127.78.0.0/24";                // nothing listens there

// This process's peak resident set since the last ResetPeakMemory, in KiB.
long PeakKib() { return bench::StatusKib("self", "VmHWM"); }

void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double MaxRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

fs::path MakeTempFolder(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  return mkdtemp(pattern.data());
}

using bench::DevsimFleet;

DeviceList TypedList(const std::string& text) {
  DeviceList list;
  std::string error;
  if (!ParseTypedList(text, list, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return list;
}

// Runs the job over every device of the list; the number of devices that
// ended ok, and in `firstFailure` (when given) the message of the first
// device that did not.
size_t RunBatch(const DeviceList& list, WorkflowJobSettings settings, int jobs,
                std::string* firstFailure = nullptr) {
  BatchOptions options;
  options.jobs = jobs;
  const std::vector<DeviceResult> results =
      RunAll(list.devices, MakeWorkflowJob(std::move(settings)), options);
  if (firstFailure != nullptr) {
    for (const DeviceResult& result : results) {
      if (result.outcome != Outcome::kOk) {
        *firstFailure = moravel::ToUtf8(result.message);
        break;
      }
    }
  }
  const auto ok = [](const DeviceResult& result) { return result.outcome == Outcome::kOk; };
  return static_cast<size_t>(std::count_if(results.begin(), results.end(), ok));
}

WorkflowJobSettings SettingsFor(const char* job) {
  WorkflowJobSettings settings;
  settings.job = moravel::FindJob(job);
  return settings;
}

void SetMemoryCounters(benchmark::State& state) {
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKib());
  state.counters["ru_maxrss_KiB"] = MaxRssKib();
}

// state.range(0): jobs; state.range(1): devices (the first of the fleet).
void BM_BatchVersionSlowDevices(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  DevsimFleet fleet(kSlowFleet, {"--version", "V1.%i", "--reply-delay", "50"});
  if (!fleet.Ready()) {
    state.SkipWithError("moravel-devsim did not start");
    return;
  }
  DeviceList list = TypedList(kSlowFleet);
  list.devices.resize(static_cast<size_t>(count));
  ResetPeakMemory();
  size_t ok = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ok = RunBatch(list, SettingsFor("version"), jobs);
    const double taken =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += taken;
    state.SetIterationTime(taken);
  }
  state.counters["devices"] = count;
  state.counters["ok"] = static_cast<double>(ok);
  state.counters["ms_per_device"] =
      seconds * 1000.0 / static_cast<double>(count * state.iterations());
  SetMemoryCounters(state);
}

void BM_BatchVersionLargeList(benchmark::State& state) {
  DevsimFleet fleet(kLargeListServed, {"--version", "V1.%i"});
  if (!fleet.Ready()) {
    state.SkipWithError("moravel-devsim did not start");
    return;
  }
  ResetPeakMemory();
  size_t ok = 0;
  size_t entries = 0;
  for (auto _ : state) {
    // The list is read inside the run: a batch holds it for its whole length.
    const DeviceList list = TypedList(kLargeList);
    entries = list.devices.size();
    ok = RunBatch(list, SettingsFor("version"), 64);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["ok"] = static_cast<double>(ok);
  SetMemoryCounters(state);
}

// state.range(0): the package's size in MiB.
void BM_BatchUpgradeExtension(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const fs::path work = MakeTempFolder("moravel-bench-package");
  {
    std::ofstream package(work / "update.rar", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (size_t written = 0; written < bytes; written += block.size()) {
      package.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  {
    DevsimFleet fleet(kUpgradeFleet, {});
    if (!fleet.Ready()) {
      state.SkipWithError("moravel-devsim did not start");
    } else {
      const DeviceList list = TypedList(kUpgradeFleet);
      ResetPeakMemory();
      size_t ok = 0;
      for (auto _ : state) {
        WorkflowJobSettings settings = SettingsFor("upgrade-ext");
        settings.haveWorkingFolder = true;
        settings.workingFolder = work.u16string();
        settings.readBackRoot = work.u16string();
        std::string failure;
        ok = RunBatch(list, std::move(settings), 64, &failure);
        if (!failure.empty()) state.SetLabel("first failure: " + failure);
      }
      state.counters["package_KiB"] = static_cast<double>(bytes >> 10);
      state.counters["ok"] = static_cast<double>(ok);
      SetMemoryCounters(state);
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

void BM_ScanSilentSubnet(benchmark::State& state) {
  long childPeak = 0;
  int status = 0;
  for (auto _ : state) {
    std::string program = MORAVEL_CLI_PROGRAM;
    std::string command = "scan";
    std::string range = kScanRange;
    char* argv[] = {program.data(), command.data(), range.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, MORAVEL_CLI_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      state.SkipWithError("moravel-cli did not start");
      return;
    }
    // The child's own peak, read while it runs: wait4's ru_maxrss would
    // carry this process's, taken over through posix_spawn's vfork.
    childPeak = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      childPeak = std::max(childPeak, bench::StatusKib(pid, "VmHWM"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // 1: nothing answered, as expected.
  state.counters["exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  state.counters["cli_peak_rss_KiB"] = static_cast<double>(childPeak);
  state.counters["ru_maxrss_KiB"] = MaxRssKib();
}

}  // namespace

BENCHMARK(BM_BatchVersionSlowDevices)
    ->Args({1, 100})
    ->Args({64, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchVersionLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchUpgradeExtension)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSilentSubnet)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
