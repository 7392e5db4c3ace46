// A fresh private folder under the system's temporary directory (mkdtemp on
// POSIX, mode 0700; on Windows a random name made with CreateDirectoryW under
// GetTempPathW, which is the user's own). Removing it is the caller's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// prefix: the start of the folder's name ("tabrix-sheet-"). False with the
// system's reason when no folder can be made.
bool CreateTemporaryFolder(std::string_view prefix, std::filesystem::path& folder, std::string& reason);

}  // namespace common
