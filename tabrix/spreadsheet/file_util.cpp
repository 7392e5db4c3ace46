#include "tabrix/spreadsheet/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tabrix {

TempFolder::~TempFolder() {
  if (m_path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

bool TempFolder::Create(std::string& error) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "tabrix-sheet-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
    return false;
  }
  m_path = buffer.data();
  return true;
}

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
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(tempPath.c_str(), 0666 & ~mask);
  if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(tempPath.c_str());
    return false;
  }
  return true;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string ExtensionOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace tabrix
