// Device link throughput against the stand-in device on loopback, beside a
// plain socket copy of the same bytes (the limit on this machine). Peak RSS
// is reported after each run: PutFile/GetFile must not grow with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/image_upgrade.h"
#include "moravel/link/tcp_link.h"

namespace {

namespace fs = std::filesystem;
using namespace moravel;

class NullPrompter : public MessagePrompter {
 public:
  void ShowMessage(const std::u16string&, const std::u16string&, MessageIcon) override {}
};
class NullSink : public ProgressSink {
 public:
  void SetProgressText(const std::u16string&) override {}
};

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One stand-in device and scratch folder for the whole run.
struct Bench {
  Bench() {
    std::string pattern = (fs::temp_directory_path() / "moravel-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    fs::create_directories(folder / "root");
    devsim::DeviceSimulatorOptions options;
    options.listenAddress = "127.0.9.1";
    options.root = folder / "root";
    options.log = [](const std::string&) {};
    device = std::make_unique<devsim::DeviceSimulator>(options);
    std::string error;
    if (!device->Start(&error)) std::fprintf(stderr, "devsim: %s\n", error.c_str());
    SetCurrentDeviceAddress(u"127.0.9.1");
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

void Finish(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKib());
}

void BM_PutFile(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const fs::path local = bench.MakeFile(bench.folder / ("put-" + std::to_string(size)), size);
  NullSink sink;
  NullPrompter prompter;
  for (auto _ : state) {
    if (PutFile(local.u16string(), u"\\UserDev\\big.bin", sink, prompter) != 0) {
      state.SkipWithError("PutFile failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);  // stored before the next round
  }
  Finish(state, size);
}

void BM_GetFile(benchmark::State& state) {
  Bench& bench = Shared();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  bench.MakeFile(bench.folder / "root" / "UserDev" / ("get-" + std::to_string(size)), size);
  const std::u16string remote = u"\\UserDev\\get-" + fs::path(std::to_string(size)).u16string();
  const fs::path local = bench.folder / "downloaded.bin";
  NullSink sink;
  NullPrompter prompter;
  for (auto _ : state) {
    GetFile(sink, remote, local.u16string(), prompter);
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  if (fs::file_size(local) != size) state.SkipWithError("GetFile failed");
  Finish(state, size);
}

void BM_UpgradeImage(benchmark::State& state) {
  Bench& bench = Shared();
  std::vector<unsigned char> image(kDigestedImageLength);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 131 + 7);
  for (auto _ : state) {
    if (UpgradeImage("127.0.9.1", image.data(), kDigestedImageLength) != 0) {
      state.SkipWithError("UpgradeImage failed");
      break;
    }
    bench.device->WaitForRequests(++bench.requests, 60000);
  }
  Finish(state, image.size());
}

// The limit: the same bytes through one loopback connection, large writes on
// one side and large reads on the other, nothing on disk.
void BM_PlainSocketCopy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const uint32_t address = platform::ParseIpv4Address("127.0.9.2");
  const platform::SocketHandle listener = platform::ListenTcp(address, 34918, 4);
  std::vector<unsigned char> data(1 << 20, 0x5a);
  for (auto _ : state) {
    std::thread reader([&] {
      const platform::SocketHandle s = platform::AcceptTcp(listener, 10000);
      std::vector<unsigned char> buffer(1 << 20);
      int32_t moved = 0;
      while (platform::RecvSome(s, buffer.data(), static_cast<int32_t>(buffer.size()), &moved) ==
                 platform::IoStatus::kDone &&
             moved > 0) {
      }
      platform::CloseSocket(s);
    });
    CTcpLink link(5000);
    link.Connect(address, 34918);
    for (size_t done = 0; done < size; done += data.size()) {
      link.SendAll(static_cast<int32_t>(std::min(data.size(), size - done)), data.data());
    }
    link.Close();
    reader.join();
  }
  platform::CloseSocket(listener);
  Finish(state, size);
}

// Peak RSS is monotonic, so the file-service runs come first and smallest
// first: equal figures for 16 and 64 MB mean memory does not grow with size.
BENCHMARK(BM_PutFile)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetFile)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpgradeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketCopy)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
