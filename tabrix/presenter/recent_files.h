// The 文件 menu's recent files: the last workbooks and tables opened or
// saved, newest first, at most kRecentFilesMax, each file once. The list is
// plain data; the window stores it per user and shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tabrix/table/message_prompter.h"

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

// The menu text of entry `index` (0: the newest): its number as the access
// key, the file's name, then its folder, so that two sites' 设备表.xlsx stay
// apart. An '&' in the path is doubled, as menus read a single one as the
// access-key mark.
std::u16string RecentFileLabel(std::size_t index, const std::string& path);

// Told to the user after a recent file failed to open, under the reason.
inline constexpr char16_t kRecentFileRemovedNote[] = u"已从最近的文件中移除。";

// Passes the messages of a failed open on with kRecentFileRemovedNote under
// the reason, so the one box says both.
class RecentFileFailurePrompter : public MessagePrompter {
 public:
  explicit RecentFileFailurePrompter(MessagePrompter& prompter) : m_prompter(prompter) {}
  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                   bool hasOwner) override;

 private:
  MessagePrompter& m_prompter;
};

}  // namespace tabrix
