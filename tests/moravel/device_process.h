// The stand-in device, moravel-devsim, run as a child process on one loopback
// address for one test. Its request log (one line per request) goes to a file
// that the test reads; the files it is sent land under its root folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"

namespace moravel::test {

class DeviceProcess {
 public:
  DeviceProcess(const std::string& address, const std::filesystem::path& root,
                std::vector<std::string> options = {})
      : m_root(root), m_log(root.parent_path() / (root.filename().string() + ".log")) {
    std::filesystem::create_directories(root);
    std::vector<std::string> args = {MORAVEL_DEVSIM_PATH, "--listen", address, "--root",
                                     root.string()};
    args.insert(args.end(), options.begin(), options.end());
    test_support::ChildOptions child;
    child.argv = std::move(args);
    child.outputPath = m_log;
    child.errorPath = m_log.string() + ".err";
    m_program = std::make_unique<test_support::ChildProgram>(std::move(child));
    m_ready = WaitForLog("listening on");
  }

  bool Ready() const { return m_ready; }
  const std::filesystem::path& Root() const { return m_root; }

  std::string Log() const {
    std::ifstream in(m_log, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The device writes its line after it has handled a request, which may be
  // after the client has already returned: wait for it (3 s at most).
  bool WaitForLog(const std::string& text, int count = 1) const {
    for (int i = 0; i < 300; ++i) {
      if (Count(Log(), text) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(m_root / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  static int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
      ++n;
    }
    return n;
  }

  std::filesystem::path m_root;
  std::filesystem::path m_log;
  std::unique_ptr<test_support::ChildProgram> m_program;
  bool m_ready = false;
};

}  // namespace moravel::test
