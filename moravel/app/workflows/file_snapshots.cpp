#include "moravel/app/workflows/file_snapshots.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <new>

#include "common/platform/file_open.h"
#include "moravel/link/utf8_text.h"

namespace moravel {

ReadResult ReadLocalFile(const std::u16string& path, FileBytes& bytes) {
  const std::filesystem::path fsPath = common::PathFromUtf8(ToUtf8(path));
  std::error_code error;
  if (!std::filesystem::is_regular_file(fsPath, error)) return ReadResult::kCannotOpen;
  std::ifstream in(fsPath, std::ios::binary);
  if (!in) return ReadResult::kCannotOpen;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return ReadResult::kCannotOpen;
  if (length > INT_MAX) return ReadResult::kTooLarge;
  in.seekg(0, std::ios::beg);
  std::shared_ptr<std::vector<unsigned char>> content;
  try {
    content = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    return ReadResult::kTooLarge;
  }
  if (length > 0 && !in.read(reinterpret_cast<char*>(content->data()), length)) {
    return ReadResult::kCannotOpen;
  }
  bytes = std::move(content);
  return ReadResult::kOk;
}

ReadResult FileSnapshots::Read(const std::u16string& path, FileBytes& bytes) {
  // Held across the read, so two jobs asking at once never read twice.
  std::lock_guard lock(m_mutex);
  auto it = m_files.find(path);
  if (it == m_files.end()) {
    Snapshot snapshot;
    snapshot.result = ReadLocalFile(path, snapshot.bytes);
    it = m_files.emplace(path, std::move(snapshot)).first;
  }
  bytes = it->second.bytes;
  return it->second.result;
}

}  // namespace moravel
