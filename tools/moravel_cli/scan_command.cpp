// scan RANGE|LIST [--jobs N]: the version of every address, the answering
// devices in address order.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/visible_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/progress_line.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {

int RunScanCommand(const GlobalOptions& globalOptions, const std::vector<std::string>& args) {
  using namespace moravel::batch;
  constexpr const char* kCommand = "scan";
  std::vector<std::string> positional;
  // Most addresses of a range are usually empty: their time-outs run side by side.
  int jobs = 64;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--jobs") {
      char* end = nullptr;
      const long value = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
      if (i + 1 >= args.size() || *end != '\0' || value < 1 || value > 256) {
        return UsageError("--jobs takes a number from 1 to 256", kCommand);
      }
      jobs = static_cast<int>(value);
      ++i;
    } else if (args[i].starts_with("--") && args[i].size() > 2) {
      return UsageError("unknown option '" + args[i] + "' for scan", kCommand);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) {
    return UsageError("scan takes one RANGE or LIST, got " + std::to_string(positional.size()),
                      kCommand);
  }
  DeviceList list;
  std::string error;
  if (!LoadDeviceList(positional[0], list, error)) {
    std::fprintf(stderr, "moravel-cli: %s\n", error.c_str());
    return kUsageExit;
  }
  // A table row whose IP is no address is asked nothing (its job refuses
  // it); it is named rather than left out without a word.
  for (const Device& device : list.devices) {
    if (device.addressParsed) continue;
    std::uint32_t unused = 0;
    std::string reason;
    ParseDottedAddress(ToUtf8(device.ip), unused, reason);
    std::fprintf(stderr, "moravel-cli: %s: row %d: %s: not an address (%s), not scanned\n",
                 list.source.c_str(), device.row, VisibleText(ToUtf8(device.ip)).c_str(),
                 reason.c_str());
  }
  std::FILE* out = TakeStandardOutput();
  if (out == nullptr) return 1;

  // Which devices took the connection but answered too late: they are
  // listed too, as slow (their message in place of a version).
  std::vector<char> late(list.devices.size(), 0);
  const Job& version = *FindJob("version");
  const ExchangeLimits limits = globalOptions.limits;
  DeviceJob job = [&](const Device& device, const CancelFlag& cancel, const ProgressFunction&,
                      Outcome) {
    const WorkflowOutcome read = ReadDeviceVersion(device.ip, limits, &cancel);
    late[static_cast<size_t>(&device - list.devices.data())] = read.AnsweredLate() ? 1 : 0;
    return ResultOf(version, read);
  };
  BatchOptions options;
  options.jobs = jobs;
  std::vector<size_t> all(list.devices.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  BatchRunner runner(list.devices, std::move(all), std::vector<DeviceResult>(list.devices.size()),
                     std::move(job), options, nullptr);
  // A /16 takes a while: a terminal sees how far it is, as a batch does.
  ProgressLine progressLine;
  const auto started = std::chrono::steady_clock::now();
  auto lastShown = started;
  runner.Start();
  while (!runner.Finished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now = std::chrono::steady_clock::now();
    if (progressLine.OnTerminal() && now - lastShown >= std::chrono::milliseconds(200)) {
      lastShown = now;
      progressLine.Show(CountsText(runner.Counts(), now - started, true, ""));
    }
  }
  runner.Wait();
  progressLine.End();
  const std::vector<DeviceResult> results = runner.Results();

  std::vector<size_t> answered;
  size_t versions = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].outcome == Outcome::kOk) {
      answered.push_back(i);
      ++versions;
    } else if (late[i]) {
      answered.push_back(i);
    }
  }
  // Address order; a table row whose IP is no address sorts by its text.
  std::sort(answered.begin(), answered.end(), [&](size_t a, size_t b) {
    const Device& x = list.devices[a];
    const Device& y = list.devices[b];
    if (x.addressParsed != y.addressParsed) return x.addressParsed;
    return x.addressParsed ? x.address < y.address : x.ip < y.ip;
  });
  // The cell and the version with their control characters made visible:
  // neither can forge a line.
  for (size_t i : answered) {
    std::fprintf(out, "%s\t%s\n", ToUtf8(VisibleText(list.devices[i].ip)).c_str(),
                 ToUtf8(VisibleText(results[i].message)).c_str());
  }
  if (std::fclose(out) != 0) return 1;
  return versions == 0 ? 1 : 0;
}

}  // namespace moravel::cli
