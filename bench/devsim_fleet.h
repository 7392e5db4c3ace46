// What the benchmarks that need stand-in devices share: a moravel-devsim
// fleet run as a child process (so its memory is its own and can be read
// apart) and the memory figures of /proc/PID/status.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A line of /proc/PID/status ("self" for this process), such as "VmRSS" or
// "VmHWM", in KiB; -1 when there is none (the process has ended).
long StatusKib(const std::string& pid, const std::string& key);
long StatusKib(pid_t pid, const std::string& key);

// moravel-devsim serving `listen` (an address, range or list) from a
// temporary root, with further options; its output goes to a log in that
// folder. Ready() once it listens (waited for up to 3 s). Ended (SIGTERM)
// and its folder removed with the object.
class DevsimFleet {
 public:
  DevsimFleet(const std::string& listen, const std::vector<std::string>& options);
  ~DevsimFleet();
  DevsimFleet(const DevsimFleet&) = delete;
  DevsimFleet& operator=(const DevsimFleet&) = delete;

  bool Ready() const { return m_ready; }
  pid_t Pid() const { return m_pid; }

 private:
  std::filesystem::path m_folder;
  pid_t m_pid = -1;
  bool m_ready = false;
};

}  // namespace bench
