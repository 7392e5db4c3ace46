// Starting the built programs from tests: run one to its end with a given
// standard input and collect its output, or keep one (the stand-in device)
// running in the background until the test ends. Only ever ends the child it
// started itself, by its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace moravel::test {

struct RunResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs args[0] with `input` on its standard input (then end of input).
inline RunResult RunProgram(std::vector<std::string> args, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    auto argv = Argv(args);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Small inputs only: they fit in the pipe, so writing first cannot block.
  if (!input.empty()) {
    [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
  }
  ::close(in[1]);
  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// A program run in the background with its standard input empty and its
// output going to files, for tests that signal it while it runs.
class SpawnedProgram {
 public:
  SpawnedProgram(std::vector<std::string> args, const std::string& outPath,
                 const std::string& errPath) {
    m_pid = ::fork();
    if (m_pid == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      auto argv = Argv(args);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~SpawnedProgram() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    Wait();
  }
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  void Signal(int signal) const {
    if (m_pid > 0) ::kill(m_pid, signal);
  }
  // The exit status; -1 when it did not exit normally.
  int Wait() {
    if (m_pid <= 0) return m_exitCode;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
  }

 private:
  pid_t m_pid = -1;
  int m_exitCode = -1;
};

// A program left running in the background, its standard output appended to
// `outputPath`; stopped (SIGTERM, then waited for) when the object goes.
class BackgroundProgram {
 public:
  BackgroundProgram(std::vector<std::string> args, const std::string& outputPath) {
    m_pid = ::fork();
    if (m_pid == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(null, 0);
      ::dup2(out, 1);
      auto argv = Argv(args);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~BackgroundProgram() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

}  // namespace moravel::test
