/*
 * Checks that two FileLock objects on one path exclude each other, within a process and, outside
 * Windows, between a parent and its child. Each test takes the lock with one holder, then tries a
 * second with a chosen wait and compares the status and error text. The scratch folder gives each
 * test its own lock file.
 */
#include "common/platform/file_lock.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/scratch_folder.h"
#ifndef _WIN32
#include "tests/support/child_program.h"
#endif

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
  // The wait of 5000 ms far exceeds the 100 ms until the releaser unlocks, so a slow machine still
  // ends in kLocked.
  EXPECT_EQ(second.Lock(path, milliseconds(5000)), LockStatus::kLocked);
  releaser.join();
  EXPECT_TRUE(second.Held());
}

TEST(FileLock, BusyAfterTheWaitNamesTheLockFile) {
  ScratchFolder folder;
  const auto path = folder.Path("work.lock");
  FileLock first;
  ASSERT_EQ(first.Lock(path, milliseconds(0)), LockStatus::kLocked);
  // Both objects live in one process, so exclusion has to hold between objects and not just
  // between processes.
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
  const auto locked = folder.Path("locked");
  test_support::ChildOptions options;
  options.body = [&path, &locked] {
    FileLock lock;
    // The marker file is created only after the lock is taken, so the parent can read its
    // existence as proof that the child got it.
    if (lock.Lock(path, milliseconds(0)) != LockStatus::kLocked) return 1;
    ::close(::open(locked.c_str(), O_WRONLY | O_CREAT, 0600));
    ::usleep(200 * 1000);
    return 0;  // ends without Unlock or a destructor
  };
  test_support::ChildProgram child(std::move(options));
  // Polls for up to 500 x 10 ms, about 5 s, and stops early if the child has ended.
  for (int i = 0; i < 500 && !std::filesystem::exists(locked) && child.Running(); ++i) ::usleep(10 * 1000);
  ASSERT_TRUE(std::filesystem::exists(locked)) << "the child did not take the lock";
  FileLock lock;
  // Relies on the child sleeping 200 ms after the marker appears: a zero wait must find the lock
  // still taken.
  EXPECT_EQ(lock.Lock(path, milliseconds(0)), LockStatus::kBusy);
  EXPECT_EQ(lock.Lock(path, milliseconds(5000)), LockStatus::kLocked);
  EXPECT_EQ(child.Wait().exitCode, 0);
}
#endif

}  // namespace
