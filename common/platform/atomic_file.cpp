// What the atomic write does the same on every system: buffering, the first
// failure sticking, the one-call write, and sweeping a folder of stale
// temporaries once per process. The system's side (creating the temporary,
// writing, the replacement) is in atomic_file_posix.cpp / _win32.cpp.
#include "common/platform/atomic_file.h"

#include <mutex>
#include <set>

namespace common {
namespace fs = std::filesystem;

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  if (!committed_) CloseAndRemove();
}

bool AtomicFile::FlushBuffer() {
  const bool ok = WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  if (!error_.empty() || committed_) return false;
  if (fd_ < 0 && !Open()) return false;
  const char* bytes = static_cast<const char*>(data);
  written_ += size;
  // A piece of a whole buffer or more goes straight to the file, after what
  // is buffered: copying it through the buffer first would only cost time.
  if (buffer_.size() + size > kBufferBytes || size >= kBufferBytes) {
    if (!FlushBuffer()) return false;
    if (size >= kBufferBytes) return WriteAll(bytes, size);
  }
  buffer_.append(bytes, size);
  return true;
}

void AtomicFile::SweepFolderOnce(const fs::path& folder) {
  // A temporary goes stale only when its writer dies, so one look per folder
  // per run finds what earlier runs left; a program writing thousands of
  // files into one folder does not read the folder thousands of times.
  static std::mutex mutex;
  static std::set<fs::path> swept;
  std::error_code ec;
  fs::path key = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal();
  if (ec) key = folder;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(key).second) return;
  }
  RemoveStaleTemporaries(folder);
}

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string& error) {
  AtomicFile file(target);
  if (file.Open() && file.Write(bytes) && file.Commit()) return true;
  error = file.Error();
  return false;
}

}  // namespace common
