#include "common/platform/console.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The handler is process-wide, so each case runs in a child of its own and
// reports through its exit status and a pipe.
struct Child {
  int status = 0;
  std::string said;
};

template <typename Body>
Child RunInChild(Body body) {
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::_exit(body(out[1]));
  }
  ::close(out[1]);
  Child child;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) child.said.append(buffer, n);
  ::close(out[0]);
  ::waitpid(pid, &child.status, 0);
  return child;
}

int g_out = -1;
void SayFirst() { (void)!::write(g_out, "first;", 6); }
void SaySecond() { (void)!::write(g_out, "second;", 7); }
void SayRemoved() { (void)!::write(g_out, "removed;", 8); }

TEST(Console, InterruptsAreCountedAndSeenFromAnotherThread) {
  const Child child = RunInChild([](int) {
    common::InstallInterruptHandler(/*endAt=*/0);
    if (common::InterruptCount() != 0 || common::StopRequested()) return 1;
    int seen = 0;
    std::thread watcher([&seen] {
      while (!common::StopRequested()) std::this_thread::yield();
      seen = 1;
    });
    ::kill(::getpid(), SIGINT);
    watcher.join();
    if (seen != 1 || common::CancelRequested()) return 2;
    ::kill(::getpid(), SIGTERM);
    if (common::InterruptCount() != 2 || !common::CancelRequested()) return 3;
    ::kill(::getpid(), SIGINT);
    return common::InterruptCount() == 3 ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

// At the level given, the hooks run once and the process ends as killed by
// the signal; a removed hook does not run; before that level nothing ends.
TEST(Console, HooksRunAtTheEndingInterruptAndTheProcessEndsByTheSignal) {
  const Child child = RunInChild([](int out) {
    g_out = out;
    common::InstallInterruptHandler(/*endAt=*/2);
    common::AddSignalCleanup(SayFirst);
    common::AddSignalCleanup(SayRemoved);
    common::AddSignalCleanup(SaySecond);
    common::RemoveSignalCleanup(SayRemoved);
    ::kill(::getpid(), SIGTERM);
    (void)!::write(out, "still running;", 14);
    ::kill(::getpid(), SIGTERM);
    (void)!::write(out, "survived;", 9);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
  EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
  EXPECT_EQ(child.said, "still running;second;first;");
}

TEST(Console, HookSlotsAreBounded) {
  const Child child = RunInChild([](int) {
    for (int i = 0; i < common::kMaxSignalCleanups; ++i)
      if (!common::AddSignalCleanup(SayFirst)) return 1;
    if (common::AddSignalCleanup(SaySecond)) return 2;
    common::RemoveSignalCleanup(SayFirst);
    return common::AddSignalCleanup(SaySecond) ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

}  // namespace
