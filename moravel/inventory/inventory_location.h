// Where a program's inventory is: one installation, one folder (addresses
// repeat from site to site), so moravel.db in the working folder; where that
// folder takes no file, the per-user data folder (common/platform), with a
// line saying so. --db FILE names another file, --db off records nothing.
#pragma once

#include <optional>
#include <string>

namespace moravel::inventory {

inline constexpr char kInventoryFileName[] = "moravel.db";

struct InventoryLocation {
  bool off = false;  // --db off
  std::string path;  // UTF-8
  // Not empty when the working folder took no file: the line to show.
  std::string notice;
};

// `dbOption`: the value of --db when given ("off" or a file). The folder is
// tried by making and removing a trial file in it; the per-user folder is
// made when missing. False with the reason when no folder takes the file.
bool LocateInventory(const std::optional<std::string>& dbOption,
                     const std::string& workingFolder, InventoryLocation& out,
                     std::string& error);

// Whether a file can be made in `folder` (UTF-8): one is made and removed.
bool FolderTakesFiles(const std::string& folder);

}  // namespace moravel::inventory
