// The 文件 menu's recent files: the last workbooks and tables opened or
// saved, newest first, at most kRecentFilesMax, each file once. The list is
// plain data; the window stores it per user and shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabrix {

inline constexpr std::size_t kRecentFilesMax = 8;

class RecentFiles {
 public:
  // `stored` as the window kept it, newest first; duplicates, empty entries
  // and entries past the limit are dropped.
  explicit RecentFiles(const std::vector<std::string>& stored = {});

  // `path` (UTF-8) moves to the top; the oldest falls off past the limit.
  void Add(const std::string& path);
  // A file that could not be opened any more leaves the list.
  void Remove(const std::string& path);
  const std::vector<std::string>& Items() const { return m_items; }

 private:
  std::vector<std::string> m_items;
};

}  // namespace tabrix
