// POSIX side of the atomic write: mkostemp beside the target, flock as the
// "still being written" mark, fsync, rename, fsync of the folder.
#include "common/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace common {
namespace fs = std::filesystem;

namespace {

// Read during static initialisation, before main() and so before any thread
// of ours exists.
const mode_t g_umask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

constexpr const char* kMarker = ".~tmp-";

// Follows a chain of symbolic links to the path that really receives the
// data, also when the last link dangles (the new file is then created there).
bool ResolveLinks(const fs::path& target, fs::path& destination, int& error) {
  destination = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(destination.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::error_code ec;
    const fs::path link = fs::read_symlink(destination, ec);
    if (ec) {
      error = ec.value();
      return false;
    }
    destination = link.is_absolute() ? link : destination.parent_path() / link;
  }
  error = ELOOP;
  return false;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened; a folder that cannot be synced (some network
  // file systems) does not make the write a failure.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

unsigned ProcessUmask() { return g_umask; }

std::string TemporaryPrefixFor(const fs::path& target) {
  return "." + target.filename().string() + kMarker;
}

bool AtomicFile::Fail(const fs::path& path, int error) {
  if (error_.empty()) error_ = path.string() + ": " + std::strerror(error);
  return false;
}

bool AtomicFile::Open() {
  if (fd_ >= 0 || !error_.empty()) return error_.empty();
  int error = 0;
  if (!ResolveLinks(target_, destination_, error)) return Fail(target_, error);
  const fs::path folder = destination_.parent_path();
  SweepFolderOnce(folder);
  std::string pattern = ((folder.empty() ? fs::path(".") : folder) / TemporaryPrefixFor(destination_)).string();
  pattern += "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(destination_, errno);
  temporary_ = name.data();
  ::flock(fd_, LOCK_EX | LOCK_NB);
  buffer_.reserve(kBufferBytes);
  return true;
}

bool AtomicFile::WriteAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(destination_, errno);
    if (n == 0) return Fail(destination_, EIO);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (committed_) return true;
  if (fd_ < 0 && error_.empty()) Open();
  if (!error_.empty()) {
    CloseAndRemove();
    return false;
  }
  if (!FlushBuffer()) {
    CloseAndRemove();
    return false;
  }
  struct stat existing {};
  const mode_t mode = ::stat(destination_.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                     : (0666 & ~g_umask);
  if (::fchmod(fd_, mode) != 0) Fail(destination_, errno);
  if (error_.empty() && ::fsync(fd_) != 0) Fail(destination_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(destination_, errno);
  if (error_.empty() && ::rename(temporary_.c_str(), destination_.c_str()) != 0) Fail(destination_, errno);
  if (!error_.empty()) {
    CloseAndRemove();
    return false;
  }
  committed_ = true;
  SyncFolder(destination_.parent_path());
  return true;
}

void AtomicFile::Abandon() {
  CloseAndRemove();
  if (error_.empty()) error_ = destination_.string() + ": abandoned";
}

void AtomicFile::CloseAndRemove() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  buffer_.clear();
}

int RemoveStaleTemporaries(const fs::path& folder, std::chrono::seconds minimumAge, const std::string& prefix) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  const int dirFd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < 2 || name[0] != '.' || name.find(kMarker) == std::string::npos) continue;
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat info {};
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < minimumAge.count()) continue;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its lock until it commits or gives up.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace common
