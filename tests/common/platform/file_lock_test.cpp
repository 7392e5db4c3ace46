#include "common/platform/file_lock.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/scratch_folder.h"

namespace {

using common::FileLock;
using common::LockStatus;
using std::chrono::milliseconds;
using test_support::ScratchFolder;

TEST(FileLock, SecondHolderWaitsUntilTheFirstLetsGo) {
  ScratchFolder folder;
  const auto path = folder.Path("work.lock");
  FileLock first;
  ASSERT_EQ(first.Lock(path, milliseconds(0)), LockStatus::kLocked);
  std::thread releaser([&] {
    std::this_thread::sleep_for(milliseconds(100));
    first.Unlock();
  });
  FileLock second;
  EXPECT_EQ(second.Lock(path, milliseconds(5000)), LockStatus::kLocked);
  releaser.join();
  EXPECT_TRUE(second.Held());
}

TEST(FileLock, BusyAfterTheWaitNamesTheLockFile) {
  ScratchFolder folder;
  const auto path = folder.Path("work.lock");
  FileLock first;
  ASSERT_EQ(first.Lock(path, milliseconds(0)), LockStatus::kLocked);
  FileLock second;
  EXPECT_EQ(second.Lock(path, milliseconds(60)), LockStatus::kBusy);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.Error(), path.string() + ": held by another process or thread");
  first.Unlock();
  EXPECT_EQ(second.Lock(path, milliseconds(0)), LockStatus::kLocked);
}

TEST(FileLock, LockFileThatCannotBeCreatedFails) {
  ScratchFolder folder;
  FileLock lock;
  EXPECT_EQ(lock.Lock(folder.Path("missing/work.lock"), milliseconds(0)), LockStatus::kFailed);
#ifdef _WIN32
  // Windows words the reason in the system's language.
  EXPECT_EQ(lock.Error().rfind(folder.Path("missing/work.lock").string() + ": ", 0), 0u) << lock.Error();
#else
  EXPECT_EQ(lock.Error(), folder.Path("missing/work.lock").string() + ": No such file or directory");
#endif
}

#ifndef _WIN32

// A holder that ends without letting go (a crash, a kill) leaves nothing
// behind that keeps the next one out.
TEST(FileLock, LockDiesWithItsProcess) {
  ScratchFolder folder;
  const auto path = folder.Path("work.lock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    const char mark = lock.Lock(path, milliseconds(0)) == LockStatus::kLocked ? 'y' : 'n';
    (void)!::write(ready[1], &mark, 1);
    ::usleep(200 * 1000);
    ::_exit(0);  // no Unlock, no destructor
  }
  char mark = 0;
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'y');
  FileLock lock;
  EXPECT_EQ(lock.Lock(path, milliseconds(0)), LockStatus::kBusy);
  EXPECT_EQ(lock.Lock(path, milliseconds(5000)), LockStatus::kLocked);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}
#endif

}  // namespace
