// What recording a batch in the inventory costs. Each batch is `version` at
// 64 jobs (the batch runner over MakeWorkflowJob, as moravel-cli runs it),
// run without and with a BatchRecorder in front of it in alternating rounds;
// the figures are the medians of each (wall time, and this process's CPU
// time), the recorded one's extra as a share of the plain one, and the
// inventory file's size after one recorded batch (closed, so the
// write-ahead log is folded in):
// - 10,000 devices that all answer, after 50 ms as bench_batch's slow
//   fleet does (ten devsim processes of 1,000);
// - the worst case: 10,000 entries of which devsim serves the first 1,000
//   and the loopback stack refuses the rest at once, the fastest
//   10,000-device batch there is, so the recording's share is the largest;
// - recording alone: 10,000 results handed in from 64 threads at once, no
//   devices.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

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
constexpr std::uint32_t kFirstAddress = (127u << 24) | (82u << 16) | 1u;  // 127.82.0.1
constexpr int kJobs = 64;
constexpr int kRounds = 3;

std::string Dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
// Its wall time; its CPU time in `cpu`.
double RunOnce(const DeviceList& list, const std::string& db, size_t& ok, double& cpu) {
  WorkflowJobSettings settings;
  settings.job = moravel::FindJob("version");
  BatchOptions options;
  options.jobs = kJobs;
  std::vector<size_t> toRun(list.devices.size());
  for (size_t i = 0; i < toRun.size(); ++i) toRun[i] = i;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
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
  recorder.reset();
  inventory.reset();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds() - cpuStart;
  const auto results = runner.Results();
  ok = static_cast<size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) {
    return r.outcome == Outcome::kOk;
  }));
  return seconds;
}

// Alternating rounds of the list unrecorded and recorded; the counters.
void CompareRounds(benchmark::State& state, const DeviceList& list) {
  const fs::path folder = MakeTempFolder("moravel-bench-inventory");
  std::vector<double> plain, recorded, plainCpu, recordedCpu;
  double dbKib = 0;
  size_t ok = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const fs::path db = folder / ("round" + std::to_string(round) + ".db");
      double cpu = 0;
      plain.push_back(RunOnce(list, "", ok, cpu));
      plainCpu.push_back(cpu);
      recorded.push_back(RunOnce(list, db.string(), ok, cpu));
      recordedCpu.push_back(cpu);
      if (round == 0) dbKib = FileKib(db);
    }
  }
  state.counters["plain_s"] = Median(plain);
  state.counters["recorded_s"] = Median(recorded);
  state.counters["overhead_pct"] = (Median(recorded) - Median(plain)) / Median(plain) * 100.0;
  state.counters["plain_cpu_s"] = Median(plainCpu);
  state.counters["recorded_cpu_s"] = Median(recordedCpu);
  state.counters["db_KiB"] = dbKib;
  state.counters["ok"] = static_cast<double>(ok);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void BM_RecordedBatchOf10000Answering(benchmark::State& state) {
  std::vector<std::unique_ptr<bench::DevsimFleet>> fleets;
  for (std::uint32_t first = kFirstAddress; first < kFirstAddress + 10000; first += 1000) {
    fleets.push_back(std::make_unique<bench::DevsimFleet>(
        Dotted(first) + "-" + Dotted(first + 999),
        std::vector<std::string>{"--version", "V1.%i", "--reply-delay", "50"}));
    if (!fleets.back()->Ready()) {
      state.SkipWithError("moravel-devsim did not start");
      return;
    }
  }
  DeviceList list;
  std::string error;
  ParseTypedList(Dotted(kFirstAddress) + "-" + Dotted(kFirstAddress + 9999), list, error);
  CompareRounds(state, list);
}

void BM_RecordedBatchOf10000MostlyRefused(benchmark::State& state) {
  bench::DevsimFleet fleet(kListServed, {"--version", "V1.%i"});
  if (!fleet.Ready()) {
    state.SkipWithError("moravel-devsim did not start");
    return;
  }
  DeviceList list;
  std::string error;
  ParseTypedList(kList, list, error);
  CompareRounds(state, list);
}

void BM_RecordingAlone10000(benchmark::State& state) {
  DeviceList list;
  std::string error;
  ParseTypedList(kList, list, error);
  const fs::path folder = MakeTempFolder("moravel-bench-inventory");
  double dbKib = 0;
  int iteration = 0;
  for (auto _ : state) {
    const double cpuStart = CpuSeconds();
    const fs::path db = folder / ("alone" + std::to_string(iteration++) + ".db");
    {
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
    }
    state.counters["cpu_s"] = CpuSeconds() - cpuStart;
    // Closed: the write-ahead log is folded into the file and removed.
    dbKib = FileKib(db);
  }
  state.counters["db_KiB"] = dbKib;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_RecordedBatchOf10000Answering)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedBatchOf10000MostlyRefused)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingAlone10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
