/*
 * Chooses the database path by going through the places in order: the option, the working folder,
 * then a folder under the user's data folder. A folder is judged by writing to it, not by reading
 * its permissions. Only a path is chosen here: the database is not opened, and one named by the
 * option is returned untested.
 */
#include "moravel/inventory/inventory_location.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/platform/file_open.h"
#include "common/platform/process.h"
#include "common/platform/user_account.h"

namespace moravel::inventory {
namespace {

// "data" and "data/" both give "data/moravel.db"; an empty folder gives the bare name, relative to
// the current directory.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

}  // namespace

bool FolderTakesFiles(const std::string& folder) {
  // The inventory needs the folder itself to take files: SQLite keeps its
  // write-ahead log and shared-memory index beside the database.
  const std::filesystem::path trial = common::PathFromUtf8(
      Join(folder, ".moravel-trial-" + std::to_string(common::CurrentProcessId())));
  bool made = false;
  {
    // The inner block closes the stream before the removal below, as Windows normally refuses to
    // delete an open file.
    std::ofstream out(trial, std::ios::binary | std::ios::trunc);
    // The flush pushes the byte out of the stream's buffer, so a folder that allows creation but
    // not writing fails too.
    made = out.is_open() && (out << 'x') && out.flush();
  }
  std::error_code ignored;
  std::filesystem::remove(trial, ignored);
  return made;
}

bool LocateInventory(const std::optional<std::string>& dbOption,
                     const std::string& workingFolder, InventoryLocation& out,
                     std::string& error) {
  out = {};
  if (dbOption) {
    // Only the exact text "off" switches recording off; "OFF" is taken as a file name.
    out.off = *dbOption == "off";
    if (!out.off) out.path = *dbOption;
    return true;
  }
  const std::string here = workingFolder.empty() ? std::string(".") : workingFolder;
  if (FolderTakesFiles(here)) {
    out.path = workingFolder.empty() ? kInventoryFileName : Join(workingFolder, kInventoryFileName);
    return true;
  }
  const std::string data = common::UserDataFolder();
  if (data.empty()) {
    error = here + " takes no file, and this user has no data folder; --db FILE names one";
    return false;
  }
  const std::string folder = Join(data, "moravel");
  std::error_code code;
  // The error code is not looked at, because the trial that follows decides whether the folder is
  // usable.
  std::filesystem::create_directories(common::PathFromUtf8(folder), code);
  if (!FolderTakesFiles(folder)) {
    error = here + " and " + folder + " take no file; --db FILE names one";
    return false;
  }
  out.path = Join(folder, kInventoryFileName);
  out.notice = "the working folder " + here + " takes no file: the inventory is " + out.path;
  return true;
}

}  // namespace moravel::inventory
