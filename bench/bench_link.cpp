// Device link throughput against the stand-in device on loopback, beside a
// plain socket copy of the same bytes in the same run (1 MiB writes or reads
// on a blocking socket: the floor on this machine).
//
// The figure to compare is client_cpu_ms_per_MiB: the CPU time of the thread
// that runs the exchange (the stand-in device and the copy's peer run on
// other threads and are not in it). Wall times include the device's side:
// it stores every upload on disk, and a download is written by the client to
// disk through a temporary file and an fsync, which no in-memory copy does.
// Peak RSS is reported after each run: transfers must not grow with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/cancel_token.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/exchange_context.h"
#include "moravel/link/file_source.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/image_upgrade.h"
#include "moravel/link/tcp_link.h"

namespace {

namespace fs = std::filesystem;
using namespace moravel;

constexpr const char* kDeviceAddress = "127.0.9.1";
constexpr const char* kCopyAddress = "127.0.9.2";
constexpr size_t kCopyBlock = 1 << 20;

// Counts the reports the link hands over (one per packet).
class CountingSink : public ProgressSink {
 public:
  void ReportProgress(const TransferProgress&) override { ++calls; }
  void ClearProgress() override { ++calls; }
  long long calls = 0;
};

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One stand-in device and scratch folder for the whole run.
struct Bench {
  Bench() {
    std::string pattern = (fs::temp_directory_path() / "moravel-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    fs::create_directories(folder / "root");
    devsim::DeviceSimulatorOptions options;
    options.listenAddress = kDeviceAddress;
    options.root = folder / "root";
    options.log = [](const std::string&) {};
    device = std::make_unique<devsim::DeviceSimulator>(options);
    std::string error;
    if (!device->Start(&error)) std::fprintf(stderr, "devsim: %s\n", error.c_str());
    SetDefaultDiagnosticSink(&NullDiagnostics());
  }
  ~Bench() {
    device.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Written in slices so that making the file costs no memory either.
  fs::path MakeFile(const fs::path& path, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::vector<char> slice(1 << 20);
    for (size_t i = 0; i < slice.size(); ++i) slice[i] = static_cast<char>(i * 131 + 7);
    for (size_t done = 0; done < size; done += slice.size()) {
      out.write(slice.data(), static_cast<std::streamsize>(std::min(slice.size(), size - done)));
    }
    return path;
  }
  int requests = 0;
  fs::path folder;
  std::unique_ptr<devsim::DeviceSimulator> device;
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

void Finish(benchmark::State& state, size_t bytes, double cpuMs) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  const double mib = static_cast<double>(bytes) / (1 << 20) * static_cast<double>(state.iterations());
  state.counters["client_cpu_ms_per_MiB"] = cpuMs / mib;
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKib());
}

ExchangeContext DeviceContext(ProgressSink* progress) {
  ExchangeContext context = ContextFor(kDeviceAddress);
  context.progress = progress;
  return context;
}

void BM_PutFileFromDisk(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const fs::path local = bench.MakeFile(bench.folder / ("put-" + std::to_string(size)), size);
  CountingSink sink;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ThreadCpuMs();
    const int rc = PutFile(DeviceContext(&sink), local.u16string(), u"\\UserDev\\big.bin");
    cpu += ThreadCpuMs() - before;
    if (rc != 0) {
      state.SkipWithError("PutFile failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);  // stored before the next round
  }
  Finish(state, size, cpu);
  state.counters["progress_reports"] = static_cast<double>(sink.calls) / state.iterations();
}

// The batch's way: one immutable copy in memory handed to every job.
void BM_PutFileFromSharedBuffer(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const fs::path local = bench.MakeFile(bench.folder / ("put-" + std::to_string(size)), size);
  const SharedFileBytes bytes = ReadSharedFile(local);
  CountingSink sink;
  double cpu = 0;
  for (auto _ : state) {
    SharedBufferSource source(bytes, "shared");
    const double before = ThreadCpuMs();
    const int rc = PutFile(DeviceContext(&sink), source, u"\\UserDev\\big.bin");
    cpu += ThreadCpuMs() - before;
    if (rc != 0) {
      state.SkipWithError("PutFile failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  Finish(state, size, cpu);
}

void BM_GetFile(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  bench.MakeFile(bench.folder / "root" / "UserDev" / ("get-" + std::to_string(size)), size);
  const std::u16string remote = u"\\UserDev\\get-" + fs::path(std::to_string(size)).u16string();
  const fs::path local = bench.folder / "downloaded.bin";
  CountingSink sink;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ThreadCpuMs();
    GetFile(DeviceContext(&sink), remote, local.u16string());
    cpu += ThreadCpuMs() - before;
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  if (fs::file_size(local) != size) state.SkipWithError("GetFile failed");
  Finish(state, size, cpu);
  state.counters["progress_reports"] = static_cast<double>(sink.calls) / state.iterations();
}

void BM_UpgradeImage(benchmark::State& state) {
  Bench& bench = Shared();
  const fs::path local = bench.MakeFile(bench.folder / "Image.dd", kDigestedImageLength);
  double cpu = 0;
  for (auto _ : state) {
    DiskFileSource image;
    image.Open(local);
    const double before = ThreadCpuMs();
    const int rc = UpgradeImage(DeviceContext(nullptr), image);
    cpu += ThreadCpuMs() - before;
    if (rc != 0) {
      state.SkipWithError("UpgradeImage failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  Finish(state, kDigestedImageLength, cpu);
}

// moravel-cli upgrade-ext's road: the package read from disk in chunks as it
// goes, with a progress report after each, then the device's answer.
void BM_UpgradePackageFromDisk(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const fs::path local = bench.MakeFile(bench.folder / ("update-" + std::to_string(size)), size);
  CountingSink sink;
  double cpu = 0;
  for (auto _ : state) {
    DiskFileSource package;
    package.Open(local);
    const double before = ThreadCpuMs();
    const int rc = UpgradePackage(DeviceContext(&sink), package);
    cpu += ThreadCpuMs() - before;
    if (rc != 0) {
      state.SkipWithError("UpgradePackage failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  Finish(state, size, cpu);
}

// Whole processes, as a technician runs them: moravel-cli upgrade-ext of an
// update.rar, beside a plain copy of the same file to the same device (the
// package request's header, the file in 1 MiB writes, the 4-byte answer) in
// a process of its own. The figures are the child's own CPU time (user +
// system) and its peak RSS; the device answers from this process.
struct ChildCost {
  bool ok = false;
  double cpuMs = 0;
  long peakKib = 0;
};

ChildCost Reap(pid_t pid) {
  ChildCost cost;
  int status = 0;
  rusage usage{};
  if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  cost.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  cost.peakKib = usage.ru_maxrss;
  return cost;
}

ChildCost RunCli(const fs::path& workdir) {
  const std::string folder = workdir.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(MORAVEL_CLI_PROGRAM, MORAVEL_CLI_PROGRAM, "--workdir", folder.c_str(), "upgrade-ext",
            kDeviceAddress, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return Reap(pid);
}

// The child only makes async-signal-safe calls: this process has threads.
ChildCost RunPlainUpload(const fs::path& file, size_t size) {
  unsigned char header[kRequestHeaderSize];
  EncodeRequestHeader({kCmdUpgradePackage, 0, static_cast<uint32_t>(size)}, header);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kCommandPort);
  ::inet_pton(AF_INET, kDeviceAddress, &to.sin_addr);
  const std::string path = file.string();
  std::vector<unsigned char> block(kCopyBlock);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ::_exit(1);
    if (::send(s, header, sizeof header, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof header)) ::_exit(2);
    for (off_t at = 0; at < static_cast<off_t>(size);) {
      const ssize_t got = ::pread(fd, block.data(), block.size(), at);
      if (got <= 0) ::_exit(3);
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(s, block.data() + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0) ::_exit(4);
        sent += n;
      }
      at += got;
    }
    unsigned char reply[4];
    for (size_t have = 0; have < sizeof reply;) {
      const ssize_t n = ::recv(s, reply + have, sizeof reply - have, 0);
      if (n <= 0) ::_exit(5);
      have += static_cast<size_t>(n);
    }
    ::_exit(reply[0] == 1 ? 0 : 6);
  }
  return Reap(pid);
}

template <typename Run>
void ProcessUpload(benchmark::State& state, Run run) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const fs::path workdir = bench.folder / ("work-" + std::to_string(size));
  const fs::path local = bench.MakeFile(workdir / "update.rar", size);
  double cpu = 0;
  long peak = 0;
  for (auto _ : state) {
    const ChildCost cost = run(workdir, local, size);
    if (!cost.ok) {
      state.SkipWithError("the upload failed");
      break;
    }
    cpu += cost.cpuMs;
    peak = std::max(peak, cost.peakKib);
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  const double mib = static_cast<double>(size) / (1 << 20) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["process_cpu_ms_per_MiB"] = cpu / mib;
  state.counters["child_peak_rss_KiB"] = static_cast<double>(peak);
}

void BM_CliUpgradeExt(benchmark::State& state) {
  ProcessUpload(state, [](const fs::path& workdir, const fs::path&, size_t) { return RunCli(workdir); });
}

void BM_PlainUploadProcess(benchmark::State& state) {
  ProcessUpload(state, [](const fs::path&, const fs::path& local, size_t size) {
    return RunPlainUpload(local, size);
  });
}

// The client's side of a plain copy: what it does with each 1 MiB block
// besides the one send or receive, and at the end.
struct PlainDisk {
  int fd = -1;
  bool Begin(const fs::path& path, bool forWrite) {
    fd = forWrite ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                  : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0;
  }
  void End(bool sync) {
    if (fd < 0) return;
    if (sync) ::fsync(fd);
    ::close(fd);
    fd = -1;
  }
};

// A blocking loopback connection to kCopyAddress; the listener's peer runs
// serve(socket) on a thread of its own. With a disk file the client reads each
// block from it before sending, or writes each received block to it and
// fsyncs at the end, as the link's transfers do.
template <typename Serve>
void PlainCopy(benchmark::State& state, Serve serve, bool clientSends,
               const fs::path& disk = {}) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const uint32_t address = platform::ParseIpv4Address(kCopyAddress);
  const platform::SocketHandle listener = platform::ListenTcp(address, 34918, 4);
  std::vector<unsigned char> block(kCopyBlock, 0x5a);
  double cpu = 0;
  for (auto _ : state) {
    std::thread peer([&] {
      const platform::SocketHandle s = platform::AcceptTcp(listener, 10000);
      serve(s, size);
      platform::CloseSocket(s);
    });
    const platform::SocketHandle s = platform::CreateTcpSocket();
    platform::StartConnect(s, address, 34918);
    const double before = ThreadCpuMs();
    PlainDisk file;
    if (!disk.empty() && !file.Begin(disk, !clientSends)) state.SkipWithError("no disk file");
    size_t done = 0;
    while (done < size) {
      const int32_t want = static_cast<int32_t>(std::min(block.size(), size - done));
      if (clientSends && file.fd >= 0 && ::pread(file.fd, block.data(), want, done) != want) break;
      int32_t got = 0;
      while (got < want) {
        int32_t moved = 0;
        const platform::IoStatus status =
            clientSends ? platform::SendSome(s, block.data() + got, want - got, &moved)
                        : platform::RecvSome(s, block.data() + got, want - got, &moved);
        if (status != platform::IoStatus::kDone || moved == 0) break;
        got += moved;
      }
      if (got != want) break;
      if (!clientSends && file.fd >= 0 && ::write(file.fd, block.data(), want) != want) break;
      done += static_cast<size_t>(want);
    }
    file.End(!clientSends);
    cpu += ThreadCpuMs() - before;
    platform::CloseSocket(s);
    peer.join();
  }
  platform::CloseSocket(listener);
  Finish(state, size, cpu);
}

void DrainPeer(platform::SocketHandle s, size_t) {
  std::vector<unsigned char> buffer(kCopyBlock);
  int32_t moved = 0;
  while (platform::RecvSome(s, buffer.data(), static_cast<int32_t>(buffer.size()), &moved) ==
             platform::IoStatus::kDone &&
         moved > 0) {
  }
}

void SourcePeer(platform::SocketHandle s, size_t size) {
  std::vector<unsigned char> buffer(kCopyBlock, 0xa5);
  int32_t moved = 0;
  for (size_t done = 0; done < size; done += static_cast<size_t>(moved)) {
    const int32_t want = static_cast<int32_t>(std::min(buffer.size(), size - done));
    if (platform::SendSome(s, buffer.data(), want, &moved) != platform::IoStatus::kDone) break;
  }
}

// The same copies with the client's file on disk, as PutFile and GetFile have it.
void BM_PlainSocketSendFromDisk(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  PlainCopy(state, DrainPeer, true,
            bench.MakeFile(bench.folder / ("put-" + std::to_string(size)), size));
}

void BM_PlainSocketReceiveToDisk(benchmark::State& state) {
  Bench& bench = Shared();
  PlainCopy(state, SourcePeer, false, bench.folder / "plain-downloaded.bin");
}

void BM_PlainSocketSend(benchmark::State& state) {
  PlainCopy(
      state,
      [](platform::SocketHandle s, size_t) {
        std::vector<unsigned char> buffer(kCopyBlock);
        int32_t moved = 0;
        while (platform::RecvSome(s, buffer.data(), static_cast<int32_t>(buffer.size()), &moved) ==
                   platform::IoStatus::kDone &&
               moved > 0) {
        }
      },
      true);
}

void BM_PlainSocketReceive(benchmark::State& state) {
  PlainCopy(
      state,
      [](platform::SocketHandle s, size_t size) {
        std::vector<unsigned char> buffer(kCopyBlock, 0xa5);
        int32_t moved = 0;
        for (size_t done = 0; done < size; done += static_cast<size_t>(moved)) {
          const int32_t want = static_cast<int32_t>(std::min(buffer.size(), size - done));
          if (platform::SendSome(s, buffer.data(), want, &moved) != platform::IoStatus::kDone) break;
        }
      },
      false);
}

// From Cancel() on another thread to the exchange's return, for an upload
// stalled on a device that stopped reading and a download awaiting content
// (the link looks at the token at least every 100 ms; the bound is 0.5 s).
void BM_CancelLatency(benchmark::State& state) {
  Bench& bench = Shared();
  const bool upload = state.range(0) == 0;
  const fs::path local = bench.MakeFile(bench.folder / "cancel.bin", 32 << 20);
  const uint32_t address = platform::ParseIpv4Address("127.0.9.3");
  const platform::SocketHandle listener = platform::ListenTcp(address, kFilePort, 4);
  double worstMs = 0;
  double totalMs = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread peer([&] {
      const platform::SocketHandle s = platform::AcceptTcp(listener, 10000);
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      platform::CloseSocket(s);
    });
    CancelToken cancel;
    ExchangeContext context = ContextFor("127.0.9.3");
    context.cancel = &cancel;
      std::atomic<int64_t> cancelledAt{0};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
      cancel.Cancel();
    });
    if (upload) {
      PutFile(context, local.u16string(), u"\\UserDev\\x");
    } else {
      GetFile(context, u"\\UserDev\\x", (bench.folder / "cancelled.bin").u16string());
    }
    const auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
    canceller.join();
    done = true;
    peer.join();
    const double ms = static_cast<double>(ended - cancelledAt.load()) / 1e6;
    worstMs = std::max(worstMs, ms);
    totalMs += ms;
  }
  platform::CloseSocket(listener);
  state.counters["cancel_to_return_ms_mean"] = totalMs / static_cast<double>(state.iterations());
  state.counters["cancel_to_return_ms_worst"] = worstMs;
}

// Peak RSS is monotonic, so the file-service runs come first and smallest
// first: equal figures for 16 and 64 MiB mean memory does not grow with size.
BENCHMARK(BM_PutFileFromDisk)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetFile)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpgradeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliUpgradeExt)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainUploadProcess)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpgradePackageFromDisk)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketSend)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketReceive)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketSendFromDisk)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketReceiveToDisk)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutFileFromSharedBuffer)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CancelLatency)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
