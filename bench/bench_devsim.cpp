// One moravel-devsim serving a fleet of 1,000 stand-in devices (a child
// process, so its memory is its own): how long the fleet takes to start, how
// fast the version of every device can be read from one and from several
// client threads, with prompt devices and with devices answering after
// 50 ms, and the devsim process's resident and peak memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/devsim_fleet.h"
#include "moravel/link/address_list.h"
#include "moravel/link/command_messages.h"

namespace {

// 1,000 addresses of their own, away from the tests' blocks.
constexpr char kFleet[] = "127.77.0.1-127.77.3.232";

std::vector<std::string> FleetAddresses() {
  std::vector<uint32_t> values;
  std::string error;
  moravel::ExpandAddressEntry(kFleet, values, error);
  std::vector<std::string> texts;
  for (uint32_t value : values) texts.push_back(moravel::FormatDottedAddress(value));
  return texts;
}

using bench::DevsimFleet;
using bench::StatusKib;

// Reads the version of every address with `threads` client threads; the
// number of failed reads.
int ReadEveryVersion(const std::vector<std::string>& addresses, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      unsigned char version[66];
      for (std::size_t i = next++; i < addresses.size(); i = next++) {
        if (moravel::ReadVersion(addresses[i], version) != 0) ++failed;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return failed;
}

void BM_FleetStart(benchmark::State& state) {
  long rss = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    DevsimFleet fleet(kFleet, {});
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!fleet.Ready()) state.SkipWithError("moravel-devsim did not start");
    rss = StatusKib(fleet.Pid(), "VmRSS");
  }
  state.counters["devsim_rss_KiB"] = static_cast<double>(rss);
}

// state.range(0): client threads; state.range(1): the devices' reply delay (ms).
void BM_VersionOfEveryDevice(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int delayMs = static_cast<int>(state.range(1));
  DevsimFleet fleet(kFleet, {"--version", "V1.%i", "--reply-delay", std::to_string(delayMs)});
  if (!fleet.Ready()) {
    state.SkipWithError("moravel-devsim did not start");
    return;
  }
  const std::vector<std::string> addresses = FleetAddresses();
  const long rssBefore = StatusKib(fleet.Pid(), "VmRSS");
  int failed = 0;
  for (auto _ : state) failed += ReadEveryVersion(addresses, threads);
  state.counters["devices_per_s"] = benchmark::Counter(
      static_cast<double>(addresses.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed"] = failed;
  state.counters["devsim_rss_start_KiB"] = static_cast<double>(rssBefore);
  state.counters["devsim_peak_KiB"] = static_cast<double>(StatusKib(fleet.Pid(), "VmHWM"));
}

}  // namespace

BENCHMARK(BM_FleetStart)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_VersionOfEveryDevice)
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// 1,000 devices answering after 50 ms: one client waits 50 s in all.
BENCHMARK(BM_VersionOfEveryDevice)
    ->Args({1, 50})
    ->Args({64, 50})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
