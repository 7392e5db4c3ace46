// moravel-devsim run as a child process through /bin/sh, so a test can give
// it limits of its own (ulimit) before it starts. Its output goes to a log
// file the test reads; the child is ended (SIGTERM, then SIGKILL) with the
// object.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace moravel::devsim::testing {

class DevsimProcess {
 public:
  // limits: shell ulimit arguments, e.g. "-n 32"; empty for none.
  DevsimProcess(const std::string& limits, const std::vector<std::string>& arguments,
                const std::filesystem::path& log)
      : m_log(log) {
    std::string command = limits.empty() ? "" : "ulimit " + limits + " && ";
    command += "exec " + Quote(MORAVEL_DEVSIM_PROGRAM);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " > " + Quote(log.string()) + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv),
                    environ) != 0) {
      m_pid = -1;
    }
  }
  ~DevsimProcess() {
    if (m_pid <= 0 || !Running()) return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 200 && Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Running()) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  DevsimProcess(const DevsimProcess&) = delete;
  DevsimProcess& operator=(const DevsimProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Running() {
    if (m_exited) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_exited = true;
    return !m_exited;
  }
  std::string Log() const {
    std::ifstream in(m_log, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Waits up to timeoutMs for text in the log.
  bool WaitForLog(const std::string& text, int timeoutMs = 5000) const {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // User plus system CPU time so far, in clock ticks (from /proc).
  long CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (char ch : text.substr(close + 2)) {
      if (ch == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field.push_back(ch);
      }
    }
    // Fields after the name start at the state (3rd field); utime is the 14th.
    if (fields.size() < 13) return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
  }

 private:
  static std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
  }

  std::filesystem::path m_log;
  pid_t m_pid = -1;
  bool m_exited = false;
};

}  // namespace moravel::devsim::testing
