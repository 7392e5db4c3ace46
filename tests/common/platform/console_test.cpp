#include "common/platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/platform/process.h"
#include "tests/support/child_program.h"

namespace {

// The handler is process-wide, so each case runs in a child of its own and
// reports through its exit status and its standard output.
template <typename Body>
test_support::ChildRun RunInChild(Body body) {
  test_support::ChildOptions options;
  options.body = [body] { return body(STDOUT_FILENO); };
  return test_support::RunChild(std::move(options));
}

// An interrupt as the shell sends it: to the process, not to one thread.
void Interrupt(int signal) { ::kill(static_cast<pid_t>(common::CurrentProcessId()), signal); }

int g_out = -1;
void SayFirst() { (void)!::write(g_out, "first;", 6); }
void SaySecond() { (void)!::write(g_out, "second;", 7); }
void SayRemoved() { (void)!::write(g_out, "removed;", 8); }

TEST(Console, InterruptsAreCountedAndSeenFromAnotherThread) {
  const test_support::ChildRun child = RunInChild([](int) {
    common::InstallInterruptHandler(/*endAt=*/0);
    if (common::InterruptCount() != 0 || common::StopRequested()) return 1;
    int seen = 0;
    std::thread watcher([&seen] {
      while (!common::StopRequested()) std::this_thread::yield();
      seen = 1;
    });
    Interrupt(SIGINT);
    watcher.join();
    if (seen != 1 || common::CancelRequested()) return 2;
    Interrupt(SIGTERM);
    if (common::InterruptCount() != 2 || !common::CancelRequested()) return 3;
    Interrupt(SIGINT);
    return common::InterruptCount() == 3 ? 0 : 4;
  });
  EXPECT_EQ(child.exitCode, 0) << "signal " << child.signal;
}

// At the level given, the hooks run once and the process ends as killed by
// the signal; a removed hook does not run; before that level nothing ends.
TEST(Console, HooksRunAtTheEndingInterruptAndTheProcessEndsByTheSignal) {
  const test_support::ChildRun child = RunInChild([](int out) {
    g_out = out;
    common::InstallInterruptHandler(/*endAt=*/2);
    common::AddSignalCleanup(SayFirst);
    common::AddSignalCleanup(SayRemoved);
    common::AddSignalCleanup(SaySecond);
    common::RemoveSignalCleanup(SayRemoved);
    Interrupt(SIGTERM);
    (void)!::write(out, "still running;", 14);
    Interrupt(SIGTERM);
    (void)!::write(out, "survived;", 9);
    return 0;
  });
  EXPECT_EQ(child.signal, SIGTERM) << "exit " << child.exitCode;
  EXPECT_EQ(child.out, "still running;second;first;");
}

TEST(Console, HookSlotsAreBounded) {
  const test_support::ChildRun child = RunInChild([](int) {
    for (int i = 0; i < common::kMaxSignalCleanups; ++i)
      if (!common::AddSignalCleanup(SayFirst)) return 1;
    if (common::AddSignalCleanup(SaySecond)) return 2;
    common::RemoveSignalCleanup(SayFirst);
    return common::AddSignalCleanup(SaySecond) ? 0 : 3;
  });
  EXPECT_EQ(child.exitCode, 0) << "signal " << child.signal;
}

// Each stream is asked about itself: a terminal on one of them says nothing
// about the others, and a file or the null device is no terminal.
TEST(Console, IsTerminalAsksTheStreamItNames) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  using common::ConsoleStream;
  const struct {
    const char* name;
    int fd;  // the stream on the terminal; the others read or write /dev/null
    ConsoleStream stream;
  } cases[] = {
      {"input", STDIN_FILENO, ConsoleStream::kInput},
      {"output", STDOUT_FILENO, ConsoleStream::kOutput},
      {"error", STDERR_FILENO, ConsoleStream::kError},
  };
  for (const auto& c : cases) {
    test_support::ChildOptions options;
    options.body = [&c, &terminal] {
      const int null = ::open("/dev/null", O_RDWR);
      const int tty = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
      if (null < 0 || tty < 0) return 9;
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(fd == c.fd ? tty : null, fd);
      int seen = 0;
      for (ConsoleStream s : {ConsoleStream::kInput, ConsoleStream::kOutput, ConsoleStream::kError})
        seen = seen * 2 + (common::IsTerminal(s) ? 1 : 0);
      return seen;
    };
    const int expected = 1 << (2 - c.fd);
    EXPECT_EQ(test_support::RunChild(std::move(options)).exitCode, expected) << c.name;
  }
  ::close(master);
}

}  // namespace
