/*
 * Replaces a file in two steps: CreateFileBeside makes an empty temporary file in the target's
 * folder, and CommitFile renames it over the target once the caller has filled it. Sharing the
 * folder keeps the rename within one file system.
 */
#include "tabrix/spreadsheet/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tabrix {

bool CreateFileBeside(const std::string& target, std::string& tempPath, std::string& error) {
  std::filesystem::path folder = std::filesystem::path(target).parent_path();
  std::string pattern = (folder.empty() ? std::string(".") : folder.string()) + "/." +
                        std::filesystem::path(target).filename().string() + ".tmpXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::close(fd);
  tempPath = buffer.data();
  return true;
}

bool CommitFile(const std::string& tempPath, const std::string& target, std::string& error) {
  // mkstemp creates the file for its owner only; this restores ordinary permissions, 0644 under a
  // umask of 022.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(tempPath.c_str(), 0666 & ~mask);
  if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
    // The error text is taken before unlink can overwrite errno.
    error = std::strerror(errno);
    ::unlink(tempPath.c_str());
    return false;
  }
  return true;
}

}  // namespace tabrix
