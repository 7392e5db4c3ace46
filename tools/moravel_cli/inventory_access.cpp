/*
 * Resolves where the inventory lies, opens it, and builds the start record of a run. Both public
 * open functions go through one Open, which locates first and then opens the path with their
 * create flag. A refusal is printed here on standard error and returned as false, so callers need
 * only choose an exit code.
 */
#include "tools/moravel_cli/inventory_access.h"

#include <cstdio>

#include "common/platform/user_account.h"
#include "moravel/inventory/inventory_location.h"
#include "moravel/link/utf8_text.h"

namespace moravel::cli {
namespace {

bool Locate(const GlobalOptions& options, inventory::InventoryLocation& location) {
  std::string error;
  // Without a working folder the lookup gets an empty text, not a guessed path.
  const std::string folder = options.haveWorkdir ? ToUtf8(options.workingFolder) : std::string();
  if (!inventory::LocateInventory(options.db, folder, location, error)) {
    std::fprintf(stderr, "moravel-cli: inventory: %s\n", error.c_str());
    return false;
  }
  // A notice doesn't stop the command: it is printed and the lookup still counts as a success.
  if (!location.notice.empty()) {
    std::fprintf(stderr, "moravel-cli: %s\n", location.notice.c_str());
  }
  return true;
}

bool Open(const GlobalOptions& options, bool create, std::unique_ptr<inventory::Inventory>& out) {
  out.reset();
  inventory::InventoryLocation location;
  if (!Locate(options, location)) return false;
  if (location.off) {
    // Success with `out` still null: a recording command must test the pointer before each use,
    // while an asking command fails below.
    if (create) return true;
    std::fprintf(stderr, "moravel-cli: inventory: --db off: there is no inventory to ask\n");
    return false;
  }
  std::string error;
  out = inventory::Inventory::Open(location.path, create, error);
  if (!out) {
    std::fprintf(stderr, "moravel-cli: inventory %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool OpenRecordingInventory(const GlobalOptions& options,
                            std::unique_ptr<inventory::Inventory>& out) {
  return Open(options, true, out);
}

bool OpenAskedInventory(const GlobalOptions& options, std::unique_ptr<inventory::Inventory>& out) {
  return Open(options, false, out);
}

void ShowRecordingError(const std::string& error) {
  std::fprintf(stderr, "moravel-cli: inventory not written: %s\n", error.c_str());
}

inventory::RunStart RunStartFor(const std::string& job, const std::string& argument,
                                const std::string& list, std::int64_t total) {
  inventory::RunStart start;
  start.job = job;
  start.argument = argument;
  start.list = list;
  start.program = "moravel-cli";
  start.user = common::UserName();
  start.started = inventory::LocalTimeText();
  start.total = total;
  return start;
}

}  // namespace moravel::cli
