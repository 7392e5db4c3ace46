// What recording a batch in the inventory costs:
// - a 10,000-entry `version` batch at 64 jobs (the batch runner over
//   MakeWorkflowJob, as moravel-cli runs it) without and with a
//   BatchRecorder in front of it, in alternating rounds, against a devsim
//   fleet serving the first 1,000 addresses (the rest are refused at once by
//   the loopback stack, so this is the fastest 10,000-device batch there is
//   and the recording's share is the largest it can be); the figure is the
//   median of each, their difference as a share of the plain batch, and the
//   inventory file's size after one recorded batch;
// - recording alone: 10,000 results handed in from 64 threads at once, no
//   devices, its time and the file's size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/devsim_fleet.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/inventory/inventory.h"

namespace {

namespace fs = std::filesystem;
using namespace moravel::batch;
using moravel::inventory::BatchRecorder;
using moravel::inventory::Inventory;

// Address blocks of their own, away from the tests' and the other benchmarks'.
constexpr char kList[] = "127.82.0.1-127.82.39.16";        // 10,000 entries
constexpr char kListServed[] = "127.82.0.1-127.82.3.232";  // the first 1,000
constexpr int kJobs = 64;
constexpr int kRounds = 5;

fs::path MakeTempFolder(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  return mkdtemp(pattern.data());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The database and its write-ahead log, as they stand.
double FileKib(const fs::path& db) {
  std::error_code error;
  double bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    const auto size = fs::file_size(db.string() + suffix, error);
    if (!error) bytes += static_cast<double>(size);
  }
  return bytes / 1024.0;
}

// One batch over the list; with `db`, recorded as moravel-cli records it.
double RunOnce(const DeviceList& list, const std::string& db, size_t& ok) {
  WorkflowJobSettings settings;
  settings.job = moravel::FindJob("version");
  BatchOptions options;
  options.jobs = kJobs;
  std::vector<size_t> toRun(list.devices.size());
  for (size_t i = 0; i < toRun.size(); ++i) toRun[i] = i;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Inventory> inventory;
  std::unique_ptr<BatchRecorder> recorder;
  std::string error;
  if (!db.empty()) {
    inventory = Inventory::Open(db, true, error);
    if (!inventory) return -1;
    recorder = std::make_unique<BatchRecorder>(*inventory, list.devices, "version", nullptr);
    if (!recorder->Begin({"", "", kList, "bench", "", moravel::inventory::LocalTimeText(),
                          static_cast<std::int64_t>(toRun.size())},
                         error)) {
      return -1;
    }
  }
  BatchRunner runner(list.devices, toRun, std::vector<DeviceResult>(list.devices.size()),
                     MakeWorkflowJob(settings), options, recorder.get());
  runner.Start();
  runner.Wait();
  if (recorder && !recorder->End(error)) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto results = runner.Results();
  ok = static_cast<size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) {
    return r.outcome == Outcome::kOk;
  }));
  return seconds;
}

void BM_RecordedBatchOf10000(benchmark::State& state) {
  bench::DevsimFleet fleet(kListServed, {"--version", "V1.%i"});
  if (!fleet.Ready()) {
    state.SkipWithError("moravel-devsim did not start");
    return;
  }
  DeviceList list;
  std::string error;
  ParseTypedList(kList, list, error);
  const fs::path folder = MakeTempFolder("moravel-bench-inventory");
  std::vector<double> plain, recorded;
  double dbKib = 0;
  size_t ok = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const fs::path db = folder / ("round" + std::to_string(round) + ".db");
      plain.push_back(RunOnce(list, "", ok));
      recorded.push_back(RunOnce(list, db.string(), ok));
      if (round == 0) dbKib = FileKib(db);
    }
  }
  const double plainMedian = Median(plain);
  const double recordedMedian = Median(recorded);
  state.counters["plain_s"] = plainMedian;
  state.counters["recorded_s"] = recordedMedian;
  state.counters["overhead_pct"] = (recordedMedian - plainMedian) / plainMedian * 100.0;
  state.counters["db_KiB"] = dbKib;
  state.counters["ok"] = static_cast<double>(ok);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void BM_RecordingAlone10000(benchmark::State& state) {
  DeviceList list;
  std::string error;
  ParseTypedList(kList, list, error);
  const fs::path folder = MakeTempFolder("moravel-bench-inventory");
  double dbKib = 0;
  int iteration = 0;
  for (auto _ : state) {
    const fs::path db = folder / ("alone" + std::to_string(iteration++) + ".db");
    auto inventory = Inventory::Open(db.string(), true, error);
    BatchRecorder recorder(*inventory, list.devices, "version", nullptr);
    recorder.Begin({}, error);
    std::vector<std::thread> workers;
    for (int w = 0; w < kJobs; ++w) {
      workers.emplace_back([&, w] {
        for (size_t i = static_cast<size_t>(w); i < list.devices.size(); i += kJobs) {
          DeviceResult result;
          result.outcome = i % 10 == 0 ? Outcome::kOk : Outcome::kFailed;
          result.message = i % 10 == 0 ? u"V1.23" : u"连接终端失败!";
          result.attempts = 1;
          result.seconds = 0.01;
          recorder.DeviceFinished(i, result);
        }
      });
    }
    for (auto& worker : workers) worker.join();
    recorder.End(error);
    dbKib = FileKib(db);
  }
  state.counters["db_KiB"] = dbKib;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_RecordedBatchOf10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingAlone10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
