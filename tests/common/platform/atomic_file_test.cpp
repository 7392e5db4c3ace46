/*
 * Exercises atomic file replacement on POSIX: bytes gather in a temporary, and the target changes
 * only when a commit succeeds. Most plain cases use WriteFileAtomically, which does everything in
 * one call; AtomicFile's separate steps serve where a write must come in pieces, stop midway or
 * stay open. Each test works in a ScratchFolder of its own, and several compare the folder's whole
 * listing so that a forgotten temporary fails them too.
 */
#include "common/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {
namespace fs = std::filesystem;
using test_support::ScratchFolder;

// Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
// directly with chmod values. If stat fails, the zeroed struct gives mode 0 besides the reported
// failure.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesTargetAndLeavesNoTemporary) {
  ScratchFolder folder;
  folder.Write("test.xml", "old");
  std::string error;
  ASSERT_TRUE(common::WriteFileAtomically(folder.Path("test.xml"), "new bytes", error)) << error;
  EXPECT_EQ(folder.Read("test.xml"), "new bytes");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.xml"});
}

// Small pieces are buffered, pieces of a whole buffer (1 MiB) or more go
// straight to the file: whatever the mix, the file holds them in order.
TEST(AtomicFile, PiecesOfEverySizeLandInOrder) {
  constexpr size_t kMiB = 1 << 20;
  // In the last case 100 bytes are pending when 3 MiB arrive and must reach the file first; the
  // two halves then add up to exactly one buffer before the final 7 bytes.
  const std::vector<std::vector<size_t>> cases = {
      {kMiB, kMiB, kMiB},                  // whole buffers only
      {10, kMiB, 10},                      // a whole buffer after buffered bytes
      {kMiB - 1, 1, kMiB + 1, 3},          // filling the buffer exactly, then more
      {100, 3 * kMiB, kMiB / 2, kMiB / 2, 7},
  };
  for (const std::vector<size_t>& sizes : cases) {
    ScratchFolder folder;
    common::AtomicFile file(folder.Path("out.bin"));
    std::string expected;
    // Each piece gets its own letter, so pieces that are swapped or lost change the content and
    // not just the length.
    char fill = 'a';
    for (size_t size : sizes) {
      const std::string piece(size, fill++);
      // Open is not called first: a Write on a new AtomicFile has to open the temporary itself.
      ASSERT_TRUE(file.Write(piece));
      expected += piece;
    }
    ASSERT_TRUE(file.Commit()) << file.Error();
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(folder.Read("out.bin") == expected) << "pieces: " << sizes.size();
  }
}

TEST(AtomicFile, NewFileTakesUmaskModeAndReplacedFileKeepsItsMode) {
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(common::WriteFileAtomically(folder.Path("fresh.txt"), "x", error)) << error;
  // With a umask of 022, for example, the mode is 0666 & ~022 = 0644.
  EXPECT_EQ(ModeOf(folder.Path("fresh.txt")), 0666 & ~common::ProcessUmask());

  folder.Write("private.xlsx", "old");
  ::chmod(folder.Path("private.xlsx").c_str(), 0600);
  ASSERT_TRUE(common::WriteFileAtomically(folder.Path("private.xlsx"), "new", error)) << error;
  // Under a umask such as 022, a replacement that took the new-file mode would open this private
  // file to other users.
  EXPECT_EQ(ModeOf(folder.Path("private.xlsx")), 0600u);
}

TEST(AtomicFile, WritesThroughSymbolicLinkToItsDestination) {
  ScratchFolder folder;
  folder.Make("real");
  folder.Write("real/devices.xlsx", "old");
  // The link's text is relative to the folder holding the link, so it must be resolved from there
  // and not from the working directory.
  fs::create_symlink("real/devices.xlsx", folder.Path("link.xlsx"));
  std::string error;
  ASSERT_TRUE(common::WriteFileAtomically(folder.Path("link.xlsx"), "new", error)) << error;
  // Renaming the temporary onto the link's own path would turn the link into a regular file and
  // leave the real one old.
  EXPECT_TRUE(fs::is_symlink(folder.Path("link.xlsx")));
  EXPECT_EQ(folder.Read("real/devices.xlsx"), "new");
}

TEST(AtomicFile, AbandonedOrUncommittedWriteKeepsTheOldFile) {
  ScratchFolder folder;
  folder.Write("test.xml", "good");
  {
    // Leaves scope with neither Commit nor Abandon, so the destructor has to remove the temporary.
    common::AtomicFile file(folder.Path("test.xml"));
    ASSERT_TRUE(file.Open());
    file.Write("half");
  }
  {
    common::AtomicFile file(folder.Path("test.xml"));
    ASSERT_TRUE(file.Open());
    file.Write("half");
    file.Abandon();
    // A commit after Abandon must report failure and not publish the half-written bytes.
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ(folder.Read("test.xml"), "good");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.xml"});
}

TEST(AtomicFile, FailureNamesPathAndReason) {
  ScratchFolder folder;
  std::string error;
  EXPECT_FALSE(common::WriteFileAtomically(folder.Path("missing/test.xml"), "x", error));
  EXPECT_NE(error.find("missing/test.xml"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    // Mode 0500 still lets the folder be entered and listed but forbids creating entries, so the
    // temporary itself cannot be made.
    folder.Make("ro");
    ::chmod(folder.Path("ro").c_str(), 0500);
    EXPECT_FALSE(common::WriteFileAtomically(folder.Path("ro/test.xml"), "x", error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
}

// A file-size limit makes the write itself fail half-way, as a full disk does.
TEST(AtomicFile, FailedWriteHalfWayKeepsOldFileAndRemovesTemporary) {
  ScratchFolder folder;
  folder.Write("tabrix.txt", "good");
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ ends the process by default; with it ignored, a write past the limit returns an error
  // that the code under test can handle.
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The result is kept and checked after the limit is lifted, since the limit holds for every
  // regular file this process writes, a test log included.
  const bool written = common::WriteFileAtomically(folder.Path("tabrix.txt"), std::string(3 << 20, 'x'), error);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("tabrix.txt"), std::string::npos) << error;
  EXPECT_EQ(folder.Read("tabrix.txt"), "good");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"tabrix.txt"});
}

// Two writers of one name at once: each writes its own temporary, so the file
// ends up as one writer's bytes, never a mix.
TEST(AtomicFile, ConcurrentWritersOfOneNameNeverMix) {
  ScratchFolder folder;
  const std::string a(1 << 20, 'a');
  const std::string b(1 << 20, 'b');
  // The first round races to create the file; later rounds race to replace the one left by the
  // round before.
  for (int round = 0; round < 10; ++round) {
    std::thread first([&] {
      std::string error;
      EXPECT_TRUE(common::WriteFileAtomically(folder.Path("same.bin"), a, error)) << error;
    });
    std::thread second([&] {
      std::string error;
      EXPECT_TRUE(common::WriteFileAtomically(folder.Path("same.bin"), b, error)) << error;
    });
    first.join();
    second.join();
    const std::string result = folder.Read("same.bin");
    EXPECT_TRUE(result == a || result == b) << "round " << round;
  }
  EXPECT_EQ(folder.List(), std::vector<std::string>{"same.bin"});
}

TEST(AtomicFile, StaleTemporariesGoOnlyWhenOldAndUnheld) {
  ScratchFolder folder;
  const fs::path target = folder.Path("test_from_dev.xml");
  common::AtomicFile held(target);
  // Stays open to the end of the test, which is what marks this temporary as held.
  ASSERT_TRUE(held.Open());
  const fs::path stale = folder.Path(common::TemporaryPrefixFor(target) + "dead01");
  const fs::path fresh = folder.Path(common::TemporaryPrefixFor(target) + "new002");
  folder.Write(stale.filename().string(), "left by a killed run");
  folder.Write(fresh.filename().string(), "just started");
  folder.Write("notes.txt", "not ours");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, old);
  // Made as old as the stale one, so only being held can save it; the fresh one is unheld and is
  // saved by its age alone.
  fs::last_write_time(held.TemporaryPath(), old);

  EXPECT_EQ(common::RemoveStaleTemporaries(folder.Root()), 1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(held.TemporaryPath()));
  EXPECT_TRUE(fs::exists(folder.Path("notes.txt")));
}

// The first write into a folder clears what killed writers left there; the
// folder is not read again for later writes of the same run.
TEST(AtomicFile, FirstWriteIntoAFolderRemovesItsStaleTemporariesOnce) {
  // The sweep happens once for a folder in a run, so this test needs a folder that no earlier
  // write has used.
  ScratchFolder folder;
  const fs::path target = folder.Path("test.xml");
  const std::string mine = common::TemporaryPrefixFor(target) + "dead01";
  // Carries another target's prefix: the sweep covers leftovers of the whole folder, not just
  // those of the file being written.
  const std::string other = common::TemporaryPrefixFor(folder.Path("tabrix.txt")) + "dead02";
  const std::string later = common::TemporaryPrefixFor(target) + "dead03";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const std::string& name : {mine, other}) {
    folder.Write(name, "left by a killed run");
    fs::last_write_time(folder.Path(name), old);
  }
  std::string error;
  ASSERT_TRUE(common::WriteFileAtomically(target, "new", error)) << error;
  EXPECT_FALSE(folder.Exists(mine));
  EXPECT_FALSE(folder.Exists(other));

  folder.Write(later, "left after the sweep");
  // Old enough to be removed, so its survival below shows that no second sweep took place.
  fs::last_write_time(folder.Path(later), old);
  ASSERT_TRUE(common::WriteFileAtomically(target, "newer", error)) << error;
  EXPECT_TRUE(folder.Exists(later));
  EXPECT_EQ(folder.Read("test.xml"), "newer");
}

}  // namespace
