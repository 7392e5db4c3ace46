/*
 * Keeps a POSIX descriptor and the length fstat gave for it, both set only once opening has fully
 * succeeded. Reads pass their own offset to pread, so they neither use nor move the descriptor's
 * position. Closing resets both fields, which lets Open, the destructor and callers close
 * repeatedly.
 */
#include "common/platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::IsOpen() const { return m_handle >= 0; }

void ReadOnlyFile::Close() {
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
  m_handle = -1;
  m_length = 0;
}

ReadOnlyFile::OpenStatus ReadOnlyFile::Open(const std::filesystem::path& path, std::string& reason) {
  Close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved first, because building the reason text may change errno before the status is chosen
    // from it.
    const int error = errno;
    reason = std::strerror(error);
    return error == ENOENT || error == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kFailed;
  }
  struct stat info {};
  // Asks the open descriptor rather than the path, so the type and length belong to the very file
  // that will be read.
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return OpenStatus::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return OpenStatus::kNotAFile;
  }
  // Read-ahead for the one pass most readers make.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_handle = fd;
  m_length = static_cast<std::uint64_t>(info.st_size);
  return OpenStatus::kOpened;
}

std::int64_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (m_handle < 0) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(static_cast<int>(m_handle), bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Zero bytes means the end of the file: asking for 100 bytes at offset 950 of a 1000-byte file
    // returns 50.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace common
