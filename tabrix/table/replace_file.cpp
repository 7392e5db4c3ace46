#include "tabrix/table/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace tabrix {
namespace {

// Read from the kernel's status line, once: setting the umask to learn it
// would race with every other thread that creates files.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return static_cast<mode_t>(022);
  }();
  return mask;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                         std::string& error) {
  auto fail = [&](int reason) {
    error = file.string() + ": " + std::strerror(reason);
    return false;
  };
  std::string temporary = file.string() + ".~tmp-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail(errno);
  // mkstemp creates 0600; keep the replaced file's mode, or a plain create's.
  struct stat old {};
  mode_t mode = 0;
  if (::stat(file.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode = 0666 & ~ProcessUmask();
  }
  int reason = 0;
  std::size_t done = 0;
  while (done < bytes.size() && reason == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) reason = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (reason == 0 && ::fchmod(fd, mode) != 0) reason = errno;
  if (reason == 0 && ::fsync(fd) != 0) reason = errno;
  if (::close(fd) != 0 && reason == 0) reason = errno;
  if (reason == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) reason = errno;
  if (reason != 0) {
    ::unlink(temporary.c_str());
    return fail(reason);
  }
  return true;
}

}  // namespace tabrix
