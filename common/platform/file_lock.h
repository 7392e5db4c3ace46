// An advisory, exclusive lock on a lock file, held by one FileLock object.
// The operating system drops it when the holder closes the file or its
// process ends in any way, so a crash leaves nothing to clean up; the lock
// file itself stays (empty, harmless) and is reused by the next holder.
//
// Two FileLocks conflict even within one process (each opens the file anew),
// so threads serialise through it too. The descriptor is close-on-exec:
// programs we start never inherit the lock. Advisory only: it keeps out
// those who ask for it, nobody else.
//
// A FileLock belongs to one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace common {

enum class LockStatus {
  kLocked,  // held until Unlock or destruction
  kBusy,    // someone else held it for the whole wait
  kFailed,  // the lock file could not be opened or locked (Error says why)
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path` (creating it) and takes the lock, trying again until `wait`
  // has passed. On kBusy and kFailed, Error() holds "<path>: <reason>".
  LockStatus Lock(const std::filesystem::path& path, std::chrono::milliseconds wait);
  void Unlock();

  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace common
