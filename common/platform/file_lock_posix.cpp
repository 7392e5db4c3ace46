// POSIX side of the file lock: flock(2) on a close-on-exec descriptor. flock
// cannot wait with a deadline, so the wait polls a non-blocking attempt.
#include "common/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace common {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{20};

}  // namespace

FileLock::~FileLock() { Unlock(); }

LockStatus FileLock::Lock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  Unlock();
  error_.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = path.string() + ": " + std::strerror(errno);
    return LockStatus::kFailed;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return LockStatus::kLocked;
    }
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      error_ = path.string() + ": " + std::strerror(error);
      return LockStatus::kFailed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now));
  }
  ::close(fd);
  error_ = path.string() + ": held by another process or thread";
  return LockStatus::kBusy;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  // Closing the only descriptor of this open file releases the lock.
  ::close(fd_);
  fd_ = -1;
}

}  // namespace common
