#include "common/platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace common {
namespace {

// The registry: one slot per running child. A slot's pgid is 0 when free,
// -1 while being filled; the folder is written before the pgid is published.
constexpr int kSlots = 64;
constexpr std::size_t kFolderBytes = 4096;
struct Slot {
  std::atomic<int> pgid{0};
  char folder[kFolderBytes];
};
Slot g_slots[kSlots];

int Register(const std::string& folder) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_slots[i].pgid.compare_exchange_strong(expected, -1)) continue;
    std::size_t n = folder.size() < kFolderBytes ? folder.size() : 0;  // too long a path: not removed
    std::memcpy(g_slots[i].folder, folder.data(), n);
    g_slots[i].folder[n] = '\0';
    return i;
  }
  return -1;  // more children than slots: they are still ended by their owner
}

// Removes name (a file or a whole folder) below parent with async-signal-safe
// calls only (openat, getdents64, unlinkat); never follows a link.
void RemoveTreeAt(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || depth > 24) return;
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[1024];
  bool removed = true;
  while (removed) {  // entries move as others go: read again until none is left
    removed = false;
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
      long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
        RemoveTreeAt(fd, child, depth + 1);
        removed = true;
      }
    }
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void EndChildrenNow() noexcept {
  for (Slot& slot : g_slots) {
    int pgid = slot.pgid.load();
    if (pgid <= 0) continue;
    ::kill(-pgid, SIGKILL);
    // Reaped here when this thread can, so that no process of the group is
    // still writing into the folder while it goes.
    ::waitpid(pgid, nullptr, 0);
    if (slot.folder[0] == '/') RemoveTreeAt(AT_FDCWD, slot.folder, 0);
  }
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.emplace_back(*e);
  return environment;
}

bool ProcessIsRunning(long pid) {
  if (pid <= 0) return false;
  // Signal 0 checks that the process exists; EPERM means it does, under
  // another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }

bool ChildProcess::Start(const ProcessOptions& options, std::string& error) {
  if (options.argv.empty()) {
    error = "no program";
    return false;
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* output = options.outputPath.empty() ? "/dev/null" : options.outputPath.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Its own group; signals this program ignores or blocks are not passed on.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Registered before the start so that a signal arriving meanwhile finds it.
  m_slot = Register(options.cleanupFolder);
  pid_t pid = -1;
  int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    if (m_slot >= 0) g_slots[m_slot].pgid.store(0);
    m_slot = -1;
    error = std::strerror(result);
    return false;
  }
  m_pid = pid;
  if (m_slot >= 0) g_slots[m_slot].pgid.store(pid);
  return true;
}

ChildProcess::Outcome ChildProcess::Wait(std::chrono::milliseconds timeout, int& exitCode) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info {};
    // Seen but not reaped yet, so its pid cannot be reused while the
    // registry still names it.
    int seen = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((seen == 0 && info.si_pid == m_pid) || (seen < 0 && errno == ECHILD)) {
      if (m_slot >= 0) g_slots[m_slot].pgid.store(0);
      m_slot = -1;
      int status = 0;
      ::waitpid(m_pid, &status, 0);  // ECHILD when a signal handler reaped it
      ::kill(-m_pid, SIGKILL);  // helpers it left behind in its group
      m_pid = -1;
      if (WIFSIGNALED(status)) {
        exitCode = WTERMSIG(status);
        return Outcome::kSignalled;
      }
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return seen < 0 ? Outcome::kSignalled : Outcome::kExited;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      EndGroupAndReap();
      exitCode = SIGKILL;
      return Outcome::kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::EndGroupAndReap() {
  ::kill(-m_pid, SIGKILL);
  if (m_slot >= 0) g_slots[m_slot].pgid.store(0);  // before the reap: the pid stays ours until then
  m_slot = -1;
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

}  // namespace common
