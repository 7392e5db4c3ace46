// One moravel-devsim serving a fleet of 1,000 stand-in devices (a child
// process, so its memory is its own): how long the fleet takes to start, how
// fast the version of every device can be read from one and from several
// client threads, with prompt devices and with devices answering after
// 50 ms, and the devsim process's resident and peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moravel/link/address_list.h"
#include "moravel/link/command_messages.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// A line of /proc/PID/status, in KiB ("VmRSS", "VmHWM").
long StatusKib(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

class FleetProcess {
 public:
  explicit FleetProcess(const std::vector<std::string>& options) {
    std::string pattern = (fs::temp_directory_path() / "moravel-bench-fleet-XXXXXX").string();
    m_folder = mkdtemp(pattern.data());
    fs::create_directories(m_folder / "root");
    const std::string log = (m_folder / "devsim.log").string();
    const std::string root = (m_folder / "root").string();
    std::vector<std::string> args = {MORAVEL_DEVSIM_PROGRAM, "--listen", kFleet, "--root", root};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&m_pid, MORAVEL_DEVSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 3000 && m_pid > 0; ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("listening on") != std::string::npos) {
        m_ready = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~FleetProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  bool Ready() const { return m_ready; }
  pid_t Pid() const { return m_pid; }

 private:
  fs::path m_folder;
  pid_t m_pid = -1;
  bool m_ready = false;
};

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
    FleetProcess fleet({});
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
  FleetProcess fleet({"--version", "V1.%i", "--reply-delay", std::to_string(delayMs)});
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
