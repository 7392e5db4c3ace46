/*
 * Connects the batch window to the inventory: opens it, describes and records runs, and turns
 * device records into what the skip rule and the grid take. Nothing is kept between calls; the
 * caller holds the Inventory and passes it back in. Versions and pasts are matched by the parsed
 * numeric address, so a device whose address did not parse gets neither. Text is UTF-8 towards the
 * inventory and UTF-16 towards the window.
 */
#include "moravel/presenter/batch_inventory.h"

#include <filesystem>
#include <unordered_map>

#include "common/platform/file_open.h"
#include "common/platform/user_account.h"
#include "moravel/batch/report.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/inventory/inventory_location.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel {

bool OpenWindowInventory(const BatchFolders& folders, bool create,
                         std::unique_ptr<inventory::Inventory>& out, std::u16string& message) {
  // Cleared first, so a null `out` after true means that there is no file yet. Callers must test
  // the pointer as well as the return value.
  out.reset();
  inventory::InventoryLocation location;
  std::string error;
  const std::u16string& folder = folders.working ? *folders.working : folders.readBackRoot;
  if (!inventory::LocateInventory(std::nullopt, ToUtf8(folder), location, error)) {
    message = kInventoryRefusedPrefix + FromUtf8(error);
    return false;
  }
  // With an error code exists() reports failure as false instead of throwing, so a path that
  // cannot be examined counts as a missing file here.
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
  // Text left in the argument box is dropped for a job that does not take it, so the run does not
  // name an argument that was not used.
  start.argument = TakesArgument(job) ? ToUtf8(argument) : std::string();
  start.list = list;
  start.program = kWindowProgram;
  start.user = common::UserName();
  start.started = inventory::LocalTimeText();
  start.total = total;
  return start;
}

bool RecordSingleJob(inventory::Inventory& inventory, const Job& job, const std::u16string& ip,
                     const std::u16string& argument, const WorkflowOutcome& outcome, double seconds,
                     std::string& error) {
  // The record's texts are views of the device's: of `ip`, which outlives it.
  batch::Device device;
  device.row = 1;
  device.ip = ip;
  device.addressParsed = ParseDottedAddress(ToUtf8(ip), device.address);
  const batch::JobResult jobResult = batch::ResultOf(job, outcome);
  batch::DeviceResult result;
  // The order matters: ok wins, then unconfirmed, and only then is a cancelled workflow told from
  // a failed one. A cancelled workflow whose job result is unconfirmed is recorded as unconfirmed.
  result.outcome = jobResult.ok                                ? batch::Outcome::kOk
                   : jobResult.unconfirmed                     ? batch::Outcome::kUnconfirmed
                   : outcome.kind == OutcomeKind::kCancelled ? batch::Outcome::kCancelled
                                                               : batch::Outcome::kFailed;
  result.message = jobResult.message;
  result.attempts = 1;
  result.seconds = seconds;
  // Run 0 means that the run could not be begun. The chain stops at the first failure, so a run
  // whose result was not recorded is not ended either.
  const std::int64_t run = inventory.BeginRun(WindowRunStart(job, argument, "", 1), error);
  return run != 0 && inventory.RecordResult(run, inventory::RecordOf(device, result, job.name), error) &&
         inventory.EndRun(run, inventory::LocalTimeText(), error);
}

// Runs a batch of its own and blocks until it is over. The versions are recorded afterwards on the
// calling thread, so the job function never touches `db`.
std::map<std::uint32_t, std::string> ReadVersionsNow(const std::vector<batch::Device>& devices,
                                                     const std::vector<size_t>& toRun, int jobs,
                                                     const ExchangeLimits& limits,
                                                     inventory::Inventory* db, std::string& recordError) {
  // `read` follows the order of `asked`, not of `devices`. With toRun {0, 2, 5} and row 2
  // unparsed, `asked` holds rows 0 and 5, and read[1] belongs to row 5.
  std::vector<batch::Device> asked;
  for (size_t index : toRun) {
    if (devices[index].addressParsed) asked.push_back(devices[index]);
  }
  batch::BatchOptions options;
  options.jobs = jobs;
  const auto read = batch::RunAll(
      asked,
      [limits](const batch::Device& device, const batch::CancelFlag& cancel,
               const batch::ProgressFunction&, batch::Outcome) {
        const WorkflowOutcome outcome = batch::ReadDeviceVersion(device.ip, limits, &cancel);
        batch::JobResult result;
        // A workflow that ends well without a version is not ok here, which keeps the dereference
        // below valid and the device out of the map.
        result.ok = outcome.Ok() && outcome.version.has_value();
        if (result.ok) result.message = *outcome.version;
        return result;
      },
      options);
  std::map<std::uint32_t, std::string> versions;
  const std::string now = inventory::LocalTimeText();
  for (size_t i = 0; i < asked.size(); ++i) {
    if (read[i].outcome != batch::Outcome::kOk) continue;
    const std::string version = ToUtf8(read[i].message);
    // Stored before the database is tried, so a failed write does not lose the version. If an
    // address occurs twice, the later ok answer stays.
    versions[asked[i].address] = version;
    std::string error;
    if (db && !db->RecordVersion(asked[i].address, ToUtf8(asked[i].ip), version, now, error) &&
        recordError.empty()) {
      recordError = db->Path() + ": " + error;
    }
  }
  return versions;
}

std::map<std::uint32_t, std::string> KnownVersions(const std::vector<inventory::DeviceRecord>& records) {
  std::map<std::uint32_t, std::string> versions;
  for (const inventory::DeviceRecord& record : records) {
    // Devices without a version are left out, so a missing key means unknown.
    if (record.version) versions[record.address] = *record.version;
  }
  return versions;
}

std::vector<DevicePast> PastOfDevices(const std::vector<batch::Device>& devices,
                                      const std::vector<inventory::DeviceRecord>& records) {
  // Points into `records`, which must stay in place during the call. Of two records with one
  // address the later is used.
  std::unordered_map<std::uint32_t, const inventory::DeviceRecord*> byAddress;
  for (const inventory::DeviceRecord& record : records) byAddress[record.address] = &record;
  // Sized up front so that past[i] belongs to devices[i]; a device without a parsed address or a
  // record keeps an empty entry.
  std::vector<DevicePast> past(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].addressParsed) continue;
    const auto found = byAddress.find(devices[i].address);
    if (found == byAddress.end()) continue;
    const inventory::DeviceRecord& record = *found->second;
    if (record.version) past[i].version = FromUtf8(*record.version);
    batch::Outcome outcome;
    // An outcome text that does not parse leaves the result blank but keeps the version.
    if (batch::ParseOutcome(record.lastOutcome, outcome)) {
      past[i].result = std::u16string(OutcomeCaption(outcome));
    }
  }
  return past;
}

}  // namespace moravel
