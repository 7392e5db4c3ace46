// The inventory as moravel-cli's commands reach it: where it is (--db, the
// working folder, the per-user folder) and opening it, with the lines a
// technician sees when it moves or is refused.
#pragma once

#include <memory>
#include <string>

#include "moravel/inventory/inventory.h"
#include "tools/moravel_cli/commands.h"

namespace moravel::cli {

// An inventory refused (damaged, another program's, unreadable): nothing
// is sent, like a refused list.
inline constexpr int kInventoryRefusedExit = 2;

// For a command that records: nullptr with --db off; else the inventory,
// made when missing. False (after the reason on standard error, naming the
// file) when it is refused.
bool OpenRecordingInventory(const GlobalOptions& options,
                            std::unique_ptr<inventory::Inventory>& out);

// For a command that only asks: never makes a file. False (after the reason
// on standard error) when there is none or it is refused.
bool OpenAskedInventory(const GlobalOptions& options, std::unique_ptr<inventory::Inventory>& out);

// The line of a result that could not be recorded (once per command).
void ShowRecordingError(const std::string& error);

// Who started a run: "moravel-cli" and the system user.
inventory::RunStart RunStartFor(const std::string& job, const std::string& argument,
                                const std::string& list, std::int64_t total);

}  // namespace moravel::cli
