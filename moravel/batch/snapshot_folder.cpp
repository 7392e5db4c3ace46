#include "moravel/batch/snapshot_folder.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/platform/console.h"
#include "common/platform/process.h"
#include "common/platform/temporary_folder.h"

namespace moravel::batch {
namespace {

using PathChar = std::filesystem::path::value_type;

// What an interrupt that ends the process must remove, as plain pointers a
// signal handler may read: the copies first, then their folders. Each entry
// points into a path its SnapshotFolder owns and is taken out before that
// path goes. A batch places a handful of files; a copy beyond the table's
// room is still removed at the normal end.
constexpr int kMaxCopies = 64;
constexpr int kMaxFolders = 8;
std::atomic<const PathChar*> g_copies[kMaxCopies];
std::atomic<const PathChar*> g_folders[kMaxFolders];

// Async-signal-safe removal (no allocation, no locks).
void RemoveNow(const PathChar* path, bool folder) {
#ifdef _WIN32
  folder ? ::_wrmdir(path) : ::_wunlink(path);
#else
  folder ? ::rmdir(path) : ::unlink(path);
#endif
}

void RemoveSnapshotsNow() {
  for (auto& slot : g_copies)
    if (const PathChar* path = slot.exchange(nullptr)) RemoveNow(path, false);
  for (auto& slot : g_folders)
    if (const PathChar* path = slot.exchange(nullptr)) RemoveNow(path, true);
}

template <size_t N>
void Enter(std::atomic<const PathChar*> (&table)[N], const PathChar* path) {
  for (auto& slot : table) {
    const PathChar* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

template <size_t N>
void Leave(std::atomic<const PathChar*> (&table)[N], const PathChar* path) {
  for (auto& slot : table) {
    const PathChar* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

constexpr std::string_view kPrefix = "moravel-batch-";

// The folders of batches whose process is gone: a kill that no hook sees
// (SIGKILL, a power cut) leaves its copies behind, and they may be large.
// The folder's name holds its process's id: moravel-batch-<pid>-XXXXXX.
void RemoveStaleFolders(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos || dash == kPrefix.size()) continue;
    long pid = 0;
    try {
      pid = std::stol(name.substr(kPrefix.size(), dash - kPrefix.size()));
    } catch (...) {
      continue;
    }
    std::error_code ignored;
    if (pid > 0 && !common::ProcessIsRunning(pid) && entry.is_directory(ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace

SnapshotFolder::~SnapshotFolder() {
  std::lock_guard lock(m_mutex);
  if (m_folder.empty()) return;
  for (const std::filesystem::path& copy : m_copies) Leave(g_copies, copy.c_str());
  Leave(g_folders, m_folder.c_str());
  common::RemoveSignalCleanup(RemoveSnapshotsNow);
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

bool SnapshotFolder::Place(const std::filesystem::path& name, std::filesystem::path& copy,
                           std::string& reason) {
  std::lock_guard lock(m_mutex);
  if (m_folder.empty()) {
    std::filesystem::path folder;
    const std::string prefix =
        std::string(kPrefix) + std::to_string(common::CurrentProcessId()) + "-";
    if (!common::CreateTemporaryFolder(prefix, folder, reason)) return false;
    RemoveStaleFolders(folder.parent_path());
    m_folder = std::move(folder);
    m_copies.reserve(kMaxCopies);
    Enter(g_folders, m_folder.c_str());
    common::AddSignalCleanup(RemoveSnapshotsNow);
  }
  // Numbered, so that two files of one name from different folders (two
  // pictures called logo.png) never meet.
  std::filesystem::path placed = m_folder / (std::to_string(++m_placed) + "-");
  placed += name.filename().native();
  // The table points into the vector's paths: never let it reallocate.
  if (m_copies.size() < m_copies.capacity()) {
    m_copies.push_back(std::move(placed));
    Enter(g_copies, m_copies.back().c_str());
    copy = m_copies.back();
  } else {
    copy = std::move(placed);
  }
  return true;
}

std::filesystem::path SnapshotFolder::Folder() const {
  std::lock_guard lock(m_mutex);
  return m_folder;
}

}  // namespace moravel::batch
