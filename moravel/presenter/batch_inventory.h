// The batch window and the inventory (moravel/inventory): where the
// window's inventory is, the run it records, and what the grid shows of
// each device's past (its last version and last result).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "moravel/app/workflows/jobs.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/batch/device_list.h"
#include "moravel/inventory/inventory.h"
#include "moravel/presenter/batch_presenter.h"

namespace moravel {

// Before the path and reason of an inventory that cannot be used: the
// batch does not start, as with a refused list.
inline constexpr char16_t kInventoryRefusedPrefix[] = u"运行记录无法使用，未发送任何操作: ";
// Before the reason a result could not be recorded (the batch went on).
inline constexpr char16_t kInventoryNotWrittenPrefix[] = u"运行记录未写入: ";
// The program a run of the window names.
inline constexpr char kWindowProgram[] = "moravel";

// The window's inventory: moravel.db in the working folder, else in the
// folder its read-backs land in. With `create` the file is made when
// missing; without, a missing file is no inventory (out null) and no
// error. False with the message to show when it is refused.
bool OpenWindowInventory(const BatchFolders& folders, bool create,
                         std::unique_ptr<inventory::Inventory>& out, std::u16string& message);

// The run the window begins: its job, argument, list and the system user.
inventory::RunStart WindowRunStart(const Job& job, const std::u16string& argument,
                                   const std::string& list, std::int64_t total);

// One job of the main dialog, recorded as moravel-cli records a single
// device's job: a run of its own with the device's one result (读取版本号's
// version becomes the device's last version). False with the reason.
bool RecordSingleJob(inventory::Inventory& inventory, const Job& job, const std::u16string& ip,
                     const std::u16string& argument, const WorkflowOutcome& outcome, double seconds,
                     std::string& error);

// 先读取版本 (--check-first): the version of each device of `toRun` read
// now, `jobs` at once, by address; what answered is recorded in `db` (may
// be null). A version that could not be recorded leaves the first reason in
// `recordError` (the versions read are given all the same).
std::map<std::uint32_t, std::string> ReadVersionsNow(const std::vector<batch::Device>& devices,
                                                     const std::vector<size_t>& toRun, int jobs,
                                                     const ExchangeLimits& limits,
                                                     inventory::Inventory* db, std::string& recordError);

// Every device's last version read, by address, as the skip rule takes it.
std::map<std::uint32_t, std::string> KnownVersions(const std::vector<inventory::DeviceRecord>& records);

// What the grid shows of each device's past: one per device of the list, by its address.
std::vector<DevicePast> PastOfDevices(const std::vector<batch::Device>& devices,
                                      const std::vector<inventory::DeviceRecord>& records);

}  // namespace moravel
