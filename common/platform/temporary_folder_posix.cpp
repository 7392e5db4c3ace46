/*
 * Lets mkdtemp choose an unused name and create the folder in one step, under the system's
 * temporary directory or /tmp when that cannot be determined.
 */
#include "common/platform/temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace common {

bool CreateTemporaryFolder(std::string_view prefix, std::filesystem::path& folder, std::string& reason) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  folder = buffer.data();
  return true;
}

}  // namespace common
