#include "moravel/link/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace moravel {
namespace {

std::string Describe(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

bool Report(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

DiskFileSource::~DiskFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool DiskFileSource::Open(const std::filesystem::path& path, std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_ = path.string();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Report(error, Describe(path, errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int saved = errno;
    ::close(fd);
    return Report(error, Describe(path, saved));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Report(error, Describe(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  }
  // Read-ahead for the one pass a transfer makes.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  length_ = static_cast<uint64_t>(info.st_size);
  return true;
}

int64_t DiskFileSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

SharedFileBytes ReadSharedFile(const std::filesystem::path& path, std::string* error) {
  DiskFileSource file;
  if (!file.Open(path, error)) return nullptr;
  try {
    auto bytes = std::make_shared<std::vector<unsigned char>>(file.Length());
    if (file.ReadAt(0, bytes->data(), bytes->size()) != static_cast<int64_t>(bytes->size())) {
      Report(error, path.string() + ": the file could not be read whole");
      return nullptr;
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    Report(error, path.string() + ": not enough memory for " + std::to_string(file.Length()) +
                      " bytes");
  } catch (const std::length_error&) {
    Report(error, path.string() + ": too large to hold in memory");
  }
  return nullptr;
}

SharedBufferSource::SharedBufferSource(SharedFileBytes bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

int64_t SharedBufferSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!bytes_ || offset >= bytes_->size()) return 0;
  const size_t count = std::min<uint64_t>(size, bytes_->size() - offset);
  std::memcpy(buffer, bytes_->data() + offset, count);
  return static_cast<int64_t>(count);
}

const unsigned char* SharedBufferSource::Contiguous() const {
  return bytes_ ? bytes_->data() : nullptr;
}

int64_t BufferViewSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset >= length_) return 0;
  const size_t count = std::min<uint64_t>(size, length_ - offset);
  std::memcpy(buffer, data_ + offset, count);
  return static_cast<int64_t>(count);
}

}  // namespace moravel
