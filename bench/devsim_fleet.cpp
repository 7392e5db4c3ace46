/*
 * Runs a device simulator as a child process for the lifetime of one object and reads memory
 * figures from /proc. The constructor makes a temporary folder, spawns the child with its standard
 * output sent to a log there, then polls that log for readiness. A failed mkdtemp or spawn shows
 * only as a fleet that is not ready.
 */
#include "bench/devsim_fleet.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

long StatusKib(const std::string& pid, const std::string& key) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon stops a key from matching a longer name; stol skips the blanks and stops at the
    // unit, so "VmRSS:  1234 kB" gives 1234.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

long StatusKib(pid_t pid, const std::string& key) { return StatusKib(std::to_string(pid), key); }

DevsimFleet::DevsimFleet(const std::string& listen, const std::vector<std::string>& options) {
  std::string pattern = (fs::temp_directory_path() / "moravel-bench-fleet-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  m_folder = pattern;
  fs::create_directories(m_folder / "root");
  const std::string log = (m_folder / "devsim.log").string();
  std::vector<std::string> args = {MORAVEL_DEVSIM_PROGRAM, "--listen", listen, "--root",
                                   (m_folder / "root").string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // These pointers refer into args, which must not change until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&m_pid, MORAVEL_DEVSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
    m_pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  for (int i = 0; i < 3000 && m_pid > 0; ++i) {
    std::ifstream in(log);
    // Each pass rereads the whole log.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("listening on") != std::string::npos) {
      m_ready = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

DevsimFleet::~DevsimFleet() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // Reaps the child, so it has ended before its folder is removed.
    waitpid(m_pid, nullptr, 0);
  }
  std::error_code ec;
  if (!m_folder.empty()) fs::remove_all(m_folder, ec);
}

}  // namespace bench
