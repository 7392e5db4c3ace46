#include "tests/support/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with `overrides` ("NAME=value") set.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || o.substr(0, o.find('=')) == name;
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), overrides.begin(), overrides.end());
  return environment;
}

// Standard stream `target` of the child: a file opened for writing, or `fd`.
void Redirect(const std::string& path, int fd, int target) {
  if (!path.empty()) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::dup2(fd, target);
}

// Writes what the pipe takes now. A child that ended without reading its
// input must not end this test by SIGPIPE: the signal is held back in this
// thread for the write, and taken if it came.
void WriteSome(int& fd, std::string& data) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  const ssize_t n = ::write(fd, data.data(), data.size());
  if (n > 0) data.erase(0, static_cast<std::size_t>(n));
  if (n < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    ::sigtimedwait(&pipe, nullptr, &none);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if ((n < 0 && errno != EAGAIN && errno != EINTR) || data.empty()) CloseFd(fd);
}

}  // namespace

ChildProgram::ChildProgram(ChildOptions options) : m_options(std::move(options)) {
  // Everything the child needs is made before fork: between fork and exec
  // (or the body) a child of a threaded test may only make system calls.
  std::vector<std::string> args = m_options.argv;
  std::vector<std::string> environment = EnvironmentWith(m_options.environment);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  const std::string outPath = m_options.outputPath.string();
  const std::string errPath = m_options.errorPath.string();
  const std::string folder = m_options.folder.string();
  const bool bothToOneFile = !outPath.empty() && outPath == errPath;
  if (args.empty() && !m_options.body) return;

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  bool piped = ::pipe2(in, O_CLOEXEC) == 0;
  if (piped && outPath.empty()) piped = ::pipe2(out, O_CLOEXEC) == 0;
  if (piped && errPath.empty() && m_options.errorTerminal.empty()) piped = ::pipe2(err, O_CLOEXEC) == 0;
  if (!piped) {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
    return;
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    // What this test did to its own signals (ignored SIGXFSZ, a blocked
    // SIGPIPE) is not the child's.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGHUP}) ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in[0], 0);
    if (bothToOneFile) {
      Redirect(outPath, -1, 1);
      ::dup2(1, 2);
    } else {
      Redirect(outPath, out[1], 1);
      if (!m_options.errorTerminal.empty())
        Redirect({}, ::open(m_options.errorTerminal.c_str(), O_RDWR | O_NOCTTY), 2);
      else
        Redirect(errPath, err[1], 2);
    }
    for (const ChildLimit& limit : m_options.limits) {
      const rlimit value{limit.value, limit.value};
      ::setrlimit(limit.resource, &value);
    }
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    if (m_options.body) ::_exit(m_options.body());
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  m_in = in[1];
  m_out = out[0];
  m_err = err[0];
  if (m_pid < 0) {
    for (int* fd : {&m_in, &m_out, &m_err}) CloseFd(*fd);
    return;
  }
  m_run.started = true;
  // What fits in the pipe goes now, so a child the test never waits for
  // still sees its input end.
  ::fcntl(m_in, F_SETFL, O_NONBLOCK);
  WriteSome(m_in, m_options.input);
}

ChildProgram::~ChildProgram() {
  if (Started() && !m_reaped) {
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!m_reaped) {
      ::kill(m_pid, SIGKILL);
      int status = 0;
      if (::waitpid(m_pid, &status, 0) == m_pid) Reaped(status);
    }
  }
  for (int* fd : {&m_in, &m_out, &m_err}) CloseFd(*fd);
}

void ChildProgram::Signal(int signal) const {
  if (Started() && !m_reaped) ::kill(m_pid, signal);
}

void ChildProgram::Reaped(int status) {
  m_reaped = true;
  if (WIFEXITED(status)) m_run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) m_run.signal = WTERMSIG(status);
}

bool ChildProgram::Running() {
  if (!Started() || m_reaped) return false;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) == m_pid) Reaped(status);
  return !m_reaped;
}

const ChildRun& ChildProgram::Wait() {
  if (!Started() || m_reaped) return m_run;
  const Clock::time_point deadline = Clock::now() + m_options.timeout;
  // Pipes first: a child blocked writing its output would never end. Once
  // it has ended, only what is already in them is read (a process it
  // started may hold them open).
  while ((m_in >= 0 || m_out >= 0 || m_err >= 0) && Clock::now() < deadline) {
    const bool ended = !Running();
    pollfd fds[3] = {{m_in, POLLOUT, 0}, {m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    const int ready = ::poll(fds, 3, ended ? 0 : 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 && ended) break;
    if (fds[0].revents != 0) WriteSome(m_in, m_options.input);
    for (int k = 1; k < 3; ++k) {
      if (fds[k].revents == 0) continue;
      int& fd = k == 1 ? m_out : m_err;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) (k == 1 ? m_run.out : m_run.err).append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) CloseFd(fd);
    }
  }
  while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!m_reaped) {
    m_run.timedOut = true;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid) Reaped(status);
  }
  for (int* fd : {&m_in, &m_out, &m_err}) CloseFd(*fd);
  return m_run;
}

ChildRun RunChild(ChildOptions options) {
  ChildProgram child(std::move(options));
  return child.Wait();
}

ChildRun RunProgram(std::vector<std::string> argv, const std::string& input) {
  ChildOptions options;
  options.argv = std::move(argv);
  options.input = input;
  return RunChild(std::move(options));
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace test_support
