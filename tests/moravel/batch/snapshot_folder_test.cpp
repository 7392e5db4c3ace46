// The private folder of a batch's file copies: where copies go, and that
// they go at the end of the batch, and with a process ended by an interrupt.
#include "moravel/batch/snapshot_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "moravel/batch/batch_runner.h"
#include "tests/support/scratch_folder.h"
#ifndef _WIN32
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/platform/console.h"
#include "tests/support/child_program.h"
#endif

namespace moravel::batch {
namespace {

namespace fs = std::filesystem;

TEST(SnapshotFolderTest, CopiesOfOneNameMeetInOneFolderWithoutClashingAndGoWithIt) {
  fs::path folder;
  {
    SnapshotFolder snapshots;
    EXPECT_TRUE(snapshots.Folder().empty()) << "nothing made before the first copy";
    fs::path first, second;
    std::string reason;
    ASSERT_TRUE(snapshots.Place("logo.png", first, reason)) << reason;
    ASSERT_TRUE(snapshots.Place(fs::path("other") / "logo.png", second, reason)) << reason;
    folder = snapshots.Folder();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(second.parent_path(), folder);
    std::ofstream(first) << "a";
    std::ofstream(second) << "b";
    ASSERT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
}

// The runner lets its job go when the last device ended, so what the job
// holds for the batch (the copies) does not outlive the batch while a
// window keeps the runner to show its results.
TEST(SnapshotFolderTest, RunnerLetsTheJobGoWhenTheLastDeviceEnded) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::vector<Device> devices(3);
  BatchOptions options;
  options.jobs = 2;
  BatchRunner runner(devices, {0, 1, 2}, {}, [held](const Device&, const CancelFlag&,
                                                    const ProgressFunction&, Outcome) {
    return JobResult{true, u"ok", false, false};
  }, options, nullptr);
  held.reset();
  runner.Start();
  runner.Wait();
  EXPECT_EQ(runner.Counts().ok, 3u);
  EXPECT_TRUE(watch.expired());
}

#ifndef _WIN32
// A batch killed beyond any hook left its folder: the next batch removes
// it, and never the folder of a batch whose process still runs.
TEST(SnapshotFolderTest, FoldersOfEndedProcessesGoWithTheNextBatch) {
  test_support::ScratchFolder temporary;
  const fs::path dead = temporary.Root() / "moravel-batch-2147483000-AbCdEf";
  const fs::path alive =
      temporary.Root() / ("moravel-batch-" + std::to_string(::getpid()) + "-GhIjKl");
  const fs::path other = temporary.Root() / "moravel-batch-windows.bmp";
  for (const fs::path& folder : {dead, alive}) {
    fs::create_directories(folder);
    std::ofstream(folder / "1-update.rar") << "package";
  }
  std::ofstream(other) << "not ours";
  const char* before = ::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TMPDIR", temporary.Root().c_str(), 1);
  {
    SnapshotFolder snapshots;
    fs::path copy;
    std::string reason;
    EXPECT_TRUE(snapshots.Place("update.rar", copy, reason)) << reason;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive / "1-update.rar"));
    EXPECT_TRUE(fs::exists(other));
  }
  if (before != nullptr) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// The hook is process-wide: the case runs in a child of its own, with its
// temporary directory in a scratch folder that must be empty afterwards.
TEST(SnapshotFolderTest, InterruptThatEndsTheProcessRemovesTheCopies) {
  test_support::ScratchFolder temporary;
  const std::string tmpdir = temporary.Root().string();
  test_support::ChildOptions options;
  options.body = [tmpdir] {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    common::InstallInterruptHandler(/*endAt=*/1);
    auto* snapshots = new SnapshotFolder;  // never destroyed: the hook must do it
    fs::path copy;
    std::string reason;
    if (!snapshots->Place("update.rar", copy, reason)) return 1;
    std::ofstream(copy) << "package";
    if (!fs::exists(copy)) return 2;
    ::kill(::getpid(), SIGINT);
    return 3;
  };
  const test_support::ChildRun child = test_support::RunChild(std::move(options));
  EXPECT_EQ(child.signal, SIGINT) << "exit " << child.exitCode;
  EXPECT_TRUE(fs::is_empty(temporary.Root()));
}
#endif

}  // namespace
}  // namespace moravel::batch
