#include "tabrix/presenter/recent_files.h"

#include <algorithm>
#include <filesystem>

#include "common/platform/file_open.h"

namespace tabrix {
namespace {

// Two spellings of one file (a relative path, "a/./b") are one entry.
std::string Normal(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = common::PathFromUtf8(path);
  std::filesystem::path absolute = std::filesystem::absolute(p, error);
  if (error) return path;
  return common::Utf8FromPath(absolute.lexically_normal());
}

}  // namespace

RecentFiles::RecentFiles(const std::vector<std::string>& stored) {
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    if (!it->empty()) Add(*it);
  }
}

void RecentFiles::Add(const std::string& path) {
  std::string normal = Normal(path);
  Remove(normal);
  m_items.insert(m_items.begin(), normal);
  if (m_items.size() > kRecentFilesMax) m_items.resize(kRecentFilesMax);
}

void RecentFiles::Remove(const std::string& path) {
  std::string normal = Normal(path);
  std::erase(m_items, normal);
}

}  // namespace tabrix
