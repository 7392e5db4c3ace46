// Windows side of the file lock: LockFileEx on one byte of the lock file.
// Windows drops the lock when the handle closes or the process ends, and
// locks are per handle, so two FileLocks of one process conflict as on
// POSIX. Handles are not inherited by programs we start (no inheritable
// security attributes). LockFileEx cannot wait with a deadline either, so
// the wait polls a non-blocking attempt.
#include "common/platform/file_lock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "common/platform/windows_text.h"

namespace common {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{20};

std::string Reason(const std::filesystem::path& path, DWORD error) {
  return windows::Utf8FromWide(path.wstring()) + ": " + windows::SystemErrorText(error);
}

bool TryLock(HANDLE handle, DWORD& error) {
  OVERLAPPED where{};
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return true;
  }
  error = ::GetLastError();
  return false;
}

}  // namespace

FileLock::~FileLock() { Unlock(); }

LockStatus FileLock::Lock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  Unlock();
  error_.clear();
  // Everyone may open the lock file (sharing everything): the byte lock, not
  // the open, is what excludes.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = Reason(path, ::GetLastError());
    return LockStatus::kFailed;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    DWORD error = 0;
    if (TryLock(handle, error)) {
      fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
      if (fd_ < 0) {
        ::CloseHandle(handle);
        error_ = Reason(path, ERROR_TOO_MANY_OPEN_FILES);
        return LockStatus::kFailed;
      }
      return LockStatus::kLocked;
    }
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      ::CloseHandle(handle);
      error_ = Reason(path, error);
      return LockStatus::kFailed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now));
  }
  ::CloseHandle(handle);
  error_ = windows::Utf8FromWide(path.wstring()) + ": held by another process or thread";
  return LockStatus::kBusy;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  // Closing the handle releases the lock.
  ::_close(fd_);
  fd_ = -1;
}

}  // namespace common
