/*
 * Keeps the recent files as a list of normalised paths, newest first, and words their menu entries
 * and failure message. Both Add and Remove normalise what they are given, which lets a plain
 * string comparison find an existing entry.
 */
#include "tabrix/presenter/recent_files.h"

#include <algorithm>
#include <filesystem>

#include "common/platform/file_open.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Two spellings of one file (a relative path, "a/./b") are one entry.
std::string Normal(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = common::PathFromUtf8(path);
  // A relative path is resolved against the current directory; if that fails, the path is kept as
  // given.
  std::filesystem::path absolute = std::filesystem::absolute(p, error);
  if (error) return path;
  return common::Utf8FromPath(absolute.lexically_normal());
}

}  // namespace

RecentFiles::RecentFiles(const std::vector<std::string>& stored) {
  // Runs from the oldest to the newest, because Add puts each path in front; a duplicate thus
  // keeps its newest place.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    if (!it->empty()) Add(*it);
  }
}

void RecentFiles::Add(const std::string& path) {
  std::string normal = Normal(path);
  // Taking out the old entry first makes a repeated file move up instead of appearing twice.
  Remove(normal);
  m_items.insert(m_items.begin(), normal);
  if (m_items.size() > kRecentFilesMax) m_items.resize(kRecentFilesMax);
}

void RecentFiles::Remove(const std::string& path) {
  std::string normal = Normal(path);
  std::erase(m_items, normal);
}

// Index 0 with "/R&D/a.xlsx" gives "&1 a.xlsx  (/R&&D)": only the leading '&' marks an access key.
std::u16string RecentFileLabel(std::size_t index, const std::string& path) {
  auto escaped = [](const std::filesystem::path& part) {
    std::u16string text;
    for (char16_t c : FromUtf8(common::Utf8FromPath(part))) {
      text.push_back(c);
      if (c == u'&') text.push_back(u'&');
    }
    return text;
  };
  const std::filesystem::path file = common::PathFromUtf8(path);
  return u"&" + FromUtf8(std::to_string(index + 1)) + u" " + escaped(file.filename()) + u"  (" +
         escaped(file.parent_path()) + u")";
}

void RecentFileFailurePrompter::ShowMessage(const std::u16string& text, const std::u16string& title,
                                            MessageIcon icon, bool hasOwner) {
  m_prompter.ShowMessage(text + u"\n" + kRecentFileRemovedNote, title, icon, hasOwner);
}

}  // namespace tabrix
