// The one way tests start a child process: a built program (or a body of
// this test program, in a forked copy of it) with its standard input given,
// its output collected or sent to files, its own limits, environment and
// current folder. Run to its end (RunChild), or kept running while the test
// talks to it (ChildProgram). Only ever signals the child it started, by its
// process id. POSIX only (fork, then exec or the body); the Windows build
// compiles no test that starts a child.
//
// A ChildProgram belongs to one thread.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ChildLimit {
  int resource;  // RLIMIT_AS, RLIMIT_NOFILE, RLIMIT_FSIZE, ...
  rlim_t value;  // soft and hard limit, in the resource's own unit (bytes, files)
};

struct ChildOptions {
  // The program and its arguments; argv[0] is its path (no PATH search).
  std::vector<std::string> argv;
  // Instead of argv: runs in a forked copy of this test program, its result
  // the exit status. Only for what is process-wide (signal handlers, a lock
  // that dies with its process); it may call only async-signal-safe
  // functions if other threads were running when it was forked.
  std::function<int()> body;
  // Written to standard input, which then ends.
  std::string input;
  // "NAME=value" entries set on top of this process's environment.
  std::vector<std::string> environment;
  // Standard output and error go into these files (created or truncated)
  // instead of being collected. The same path for both: one file, in order.
  std::filesystem::path outputPath;
  std::filesystem::path errorPath;
  // Standard error on this terminal (a pseudo-terminal's name) instead.
  std::string errorTerminal;
  // The child's current folder; empty: this process's.
  std::filesystem::path folder;
  std::vector<ChildLimit> limits;
  // Past this the child is killed (SIGKILL) and its run counts as timed out.
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

struct ChildRun {
  bool started = false;
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, 0 when none
  bool timedOut = false;
  std::string out;  // collected standard output (empty when it went to a file)
  std::string err;
};

class ChildProgram {
 public:
  // Starts the child at once; Started() says whether it runs.
  explicit ChildProgram(ChildOptions options);
  // A child still running is sent SIGTERM, given two seconds, then killed;
  // it is always reaped.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // Sends a signal to the child, if it has not been reaped.
  void Signal(int signal) const;
  // Whether it still runs (reaps it when it has ended).
  bool Running();
  // Feeds its input, collects its output and waits for its end (at most the
  // options' timeout). A second call gives the same run.
  const ChildRun& Wait();

 private:
  void Reaped(int status);

  ChildOptions m_options;
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_in = -1, m_out = -1, m_err = -1;  // our ends of the child's pipes
  ChildRun m_run;
};

// Runs a child to its end.
ChildRun RunChild(ChildOptions options);
// A program with these arguments and standard input, run to its end.
ChildRun RunProgram(std::vector<std::string> argv, const std::string& input = "");
// Splits "a b  c" at spaces into {"a", "b", "c"}: argument lists written as
// one text in a table of cases (no quoting).
std::vector<std::string> Words(const std::string& text);

}  // namespace test_support
