#include "moravel/presenter/batch_inventory.h"

#include <filesystem>
#include <unordered_map>

#include "common/platform/file_open.h"
#include "common/platform/user_account.h"
#include "moravel/batch/report.h"
#include "moravel/inventory/inventory_location.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel {

bool OpenWindowInventory(const BatchFolders& folders, bool create,
                         std::unique_ptr<inventory::Inventory>& out, std::u16string& message) {
  out.reset();
  inventory::InventoryLocation location;
  std::string error;
  const std::u16string& folder = folders.working ? *folders.working : folders.readBackRoot;
  if (!inventory::LocateInventory(std::nullopt, ToUtf8(folder), location, error)) {
    message = kInventoryRefusedPrefix + FromUtf8(error);
    return false;
  }
  std::error_code missing;
  if (!create && !std::filesystem::exists(common::PathFromUtf8(location.path), missing)) return true;
  out = inventory::Inventory::Open(location.path, create, error);
  if (!out) {
    message = kInventoryRefusedPrefix + FromUtf8(error);
    return false;
  }
  return true;
}

inventory::RunStart WindowRunStart(const Job& job, const std::u16string& argument,
                                   const std::string& list, std::int64_t total) {
  inventory::RunStart start;
  start.job = job.name;
  start.argument = TakesArgument(job) ? ToUtf8(argument) : std::string();
  start.list = list;
  start.program = kWindowProgram;
  start.user = common::UserName();
  start.started = inventory::LocalTimeText();
  start.total = total;
  return start;
}

std::map<std::uint32_t, std::string> KnownVersions(const std::vector<inventory::DeviceRecord>& records) {
  std::map<std::uint32_t, std::string> versions;
  for (const inventory::DeviceRecord& record : records) {
    if (record.version) versions[record.address] = *record.version;
  }
  return versions;
}

std::vector<DevicePast> PastOfDevices(const std::vector<batch::Device>& devices,
                                      const std::vector<inventory::DeviceRecord>& records) {
  std::unordered_map<std::uint32_t, const inventory::DeviceRecord*> byAddress;
  for (const inventory::DeviceRecord& record : records) byAddress[record.address] = &record;
  std::vector<DevicePast> past(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].addressParsed) continue;
    const auto found = byAddress.find(devices[i].address);
    if (found == byAddress.end()) continue;
    const inventory::DeviceRecord& record = *found->second;
    if (record.version) past[i].version = FromUtf8(*record.version);
    batch::Outcome outcome;
    if (batch::ParseOutcome(record.lastOutcome, outcome)) {
      past[i].result = std::u16string(OutcomeCaption(outcome));
    }
  }
  return past;
}

}  // namespace moravel
