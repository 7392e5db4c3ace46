// Two writers on one inventory at once: a thread of this program and another
// process, each recording its own run result by result, as the window and
// moravel-cli do on one site's file. POSIX only (the process is forked).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "moravel/inventory/inventory.h"
#include "tests/support/child_program.h"
#include "tests/support/scratch_folder.h"

namespace moravel::inventory {
namespace {

// Two writers on one file at once: a thread of this program and another
// process, each recording its own run result by result.
TEST(InventoryConcurrencyTest, AThreadAndAProcessWritingAtOnceBothKeepEveryResult) {
  test_support::ScratchFolder scratch;
  const std::string file = scratch.Path("moravel.db").string();
  std::string error;
  ASSERT_TRUE(Inventory::Open(file, true, error)) << error;
  constexpr int kResults = 150;
  const auto writeRun = [file](const std::string& job) {
    std::string error;
    auto inventory = Inventory::Open(file, true, error);
    if (!inventory) return false;
    const std::int64_t run = inventory->BeginRun({job, "", "", "test", "", LocalTimeText(), kResults}, error);
    if (run == 0) return false;
    for (int i = 1; i <= kResults; ++i) {
      ResultRecord r;
      r.row = i;
      r.address = 0x7F000000u + static_cast<std::uint32_t>(i);
      r.ip = "127.0.0." + std::to_string(i);
      r.outcome = "ok";
      r.message = job;
      r.versionAfter = job;
      r.finished = LocalTimeText();
      r.seen = true;
      if (!inventory->RecordResult(run, r, error)) return false;
    }
    return inventory->EndRun(run, LocalTimeText(), error);
  };
  // The child is forked before this process starts a thread.
  test_support::ChildOptions options;
  options.body = [&] { return writeRun("process") ? 0 : 1; };
  test_support::ChildProgram child(std::move(options));
  ASSERT_TRUE(child.Started());
  std::atomic<bool> threadOk{false};
  std::thread writer([&] { threadOk = writeRun("thread"); });
  writer.join();
  EXPECT_TRUE(threadOk);
  EXPECT_EQ(child.Wait().exitCode, 0);

  auto inventory = Inventory::Open(file, false, error);
  ASSERT_TRUE(inventory) << error;
  std::vector<RunRecord> runs;
  ASSERT_TRUE(inventory->Runs(runs, error));
  ASSERT_EQ(runs.size(), 2u);
  for (const RunRecord& run : runs) {
    SCOPED_TRACE(run.job);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.counts.ok, kResults);
  }
}

}  // namespace
}  // namespace moravel::inventory
