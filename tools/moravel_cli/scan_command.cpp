// scan RANGE|LIST [--jobs N]: the version of every address, the answering
// devices in address order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {

int RunScanCommand(const std::vector<std::string>& args) {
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

  WorkflowJobSettings settings;
  settings.job = FindJob("version");
  BatchOptions options;
  options.jobs = jobs;
  const std::vector<DeviceResult> results =
      RunAll(list.devices, MakeWorkflowJob(std::move(settings)), options);

  std::vector<size_t> answered;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].outcome == Outcome::kOk) answered.push_back(i);
  }
  // Address order; a table row whose IP is no address sorts by its text.
  std::sort(answered.begin(), answered.end(), [&](size_t a, size_t b) {
    const Device& x = list.devices[a];
    const Device& y = list.devices[b];
    if (x.addressParsed != y.addressParsed) return x.addressParsed;
    return x.addressParsed ? x.address < y.address : x.ip < y.ip;
  });
  for (size_t i : answered) {
    std::fprintf(out, "%s\t%s\n", ToUtf8(list.devices[i].ip).c_str(),
                 ToUtf8(results[i].message).c_str());
  }
  if (std::fclose(out) != 0) return 1;
  return answered.empty() ? 1 : 0;
}

}  // namespace moravel::cli
