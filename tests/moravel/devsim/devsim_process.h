// moravel-devsim run as a child process with limits of its own (address
// space, open files) set before it starts. Its output goes to a log file the
// test reads; the child is ended (SIGTERM, then SIGKILL) with the object.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"

namespace moravel::devsim::testing {

class DevsimProcess {
 public:
  DevsimProcess(std::vector<test_support::ChildLimit> limits, const std::vector<std::string>& arguments,
                const std::filesystem::path& log)
      : m_log(log), m_child(Options(std::move(limits), arguments, log)) {}

  pid_t Pid() const { return m_child.Pid(); }
  bool Running() { return m_child.Running(); }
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
    std::ifstream in("/proc/" + std::to_string(Pid()) + "/stat");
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
  static test_support::ChildOptions Options(std::vector<test_support::ChildLimit> limits,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& log) {
    test_support::ChildOptions options;
    options.argv = {MORAVEL_DEVSIM_PROGRAM};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.outputPath = log;
    options.errorPath = log;
    options.limits = std::move(limits);
    return options;
  }

  std::filesystem::path m_log;
  test_support::ChildProgram m_child;
};

}  // namespace moravel::devsim::testing
