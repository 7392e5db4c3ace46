// Starting a helper program (LibreOffice's converter) and ending it again.
// On POSIX the child is started without a shell (argv as given, no PATH search), with
// an environment prepared beforehand (nothing runs in the child between fork
// and exec), in its own process group so that ending it ends its helpers
// too, standard input from /dev/null and its output into a log file.
//
// Every running child is listed in a process-wide registry, so a program
// that is interrupted can end them all from its signal handler
// (EndChildrenNow, registered with common::AddSignalCleanup of the console
// seam) instead of leaving them running after it.
//
// A ChildProcess belongs to one thread; any number may run at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace common {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0]: the program's path
  std::vector<std::string> environment;  // "NAME=value": the child's whole environment
  std::string outputPath;  // standard output and error; empty: /dev/null
  // Removed, with everything in it, when the child is ended by EndChildrenNow
  // (the child's work folder). Empty: none.
  std::string cleanupFolder;
};

class ChildProcess {
 public:
  enum class Outcome { kExited, kSignalled, kTimedOut };

  ChildProcess() = default;
  // A child still running is ended (its group) and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False with the system's reason when the program cannot be started.
  bool Start(const ProcessOptions& options, std::string& error);
  // Waits for the child's end, at most timeout; past it the whole process
  // group is ended and reaped. exitCode: the exit status or the signal.
  Outcome Wait(std::chrono::milliseconds timeout, int& exitCode);

 private:
  void EndGroupAndReap();

  int m_pid = -1;
  int m_slot = -1;
  // Windows: the process's and the job's handles.
  std::intptr_t m_process = 0;
  std::intptr_t m_job = 0;
};

// This process's environment, "NAME=value" each.
std::vector<std::string> CurrentEnvironment();
// This process's environment with the given variables set (or replaced).
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& overrides);

// Ends the process group of every running child and removes their cleanup
// folders. Async-signal-safe: for signal handlers.
void EndChildrenNow() noexcept;

// Whether a process with this id runs now (perhaps under another user).
bool ProcessIsRunning(long pid);

// This process's id, as ProcessIsRunning takes it.
long CurrentProcessId();

}  // namespace common
