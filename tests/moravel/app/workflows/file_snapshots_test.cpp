// A batch's snapshots: one copy on disk per file, taken at the first ask.
#include "moravel/app/workflows/file_snapshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

namespace fs = std::filesystem;

std::string Content(DiskFileSource& source) {
  std::string bytes(source.Length(), '\0');
  // A short or failed read returns a marker text instead of partial bytes, so the comparison in a
  // test fails visibly.
  return source.ReadAt(0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size())
             ? bytes
             : "(unreadable)";
}

class FileSnapshotsTest : public ::testing::Test {
 protected:
  // Only chooses where a copy goes and creates the folder for it; filling the file is left to
  // FileSnapshots. The counter keeps the names apart (the first is "1-test.xml") and lets a test
  // count the copies. The lambda holds this, so the snapshots must not be used after the fixture
  // is gone.
  FileSnapshots::PlaceCopy InScratch() {
    return [this](const fs::path& name, fs::path& copy, std::string&) {
      fs::create_directories(scratch.Path("copies"));
      copy = scratch.Path("copies") / (std::to_string(++placed) + "-" + name.string());
      return true;
    };
  }
  std::u16string Write(const std::string& name, const std::string& text) {
    std::ofstream(scratch.Path(name), std::ios::binary | std::ios::trunc) << text;
    return scratch.Path(name).u16string();
  }
  test_support::ScratchFolder scratch;
  int placed = 0;
};

TEST_F(FileSnapshotsTest, EveryAskGetsTheFirstCopyWhateverTheOriginalDoesLater) {
  FileSnapshots snapshots(InScratch());
  const std::u16string path = Write("test.xml", "<first/>");
  DiskFileSource first;
  ASSERT_EQ(snapshots.Open(path, first), OpenResult::kOk);
  // The new text differs in length as well as in content, so a source still tied to the original
  // would show it either way.
  Write("test.xml", "<second, longer/>");
  DiskFileSource second;
  ASSERT_EQ(snapshots.Open(path, second), OpenResult::kOk);
  EXPECT_EQ(Content(first), "<first/>");
  EXPECT_EQ(Content(second), "<first/>");
  EXPECT_EQ(placed, 1) << "one copy per file and batch";
  // With the original gone, the third open can succeed only from the copy.
  fs::remove(scratch.Path("test.xml"));
  DiskFileSource third;
  EXPECT_EQ(snapshots.Open(path, third), OpenResult::kOk);
}

TEST_F(FileSnapshotsTest, FirstOutcomeIsKeptAndAFailedCopySaysSo) {
  FileSnapshots snapshots(InScratch());
  const std::u16string missing = scratch.Path("update.rar").u16string();
  DiskFileSource source;
  EXPECT_EQ(snapshots.Open(missing, source), OpenResult::kCannotOpen);
  // The file exists from here on, yet the second ask must still fail: a batch keeps its first
  // outcome, even when that was a failure.
  Write("update.rar", "package");
  EXPECT_EQ(snapshots.Open(missing, source), OpenResult::kCannotOpen) << "missing for all";
  fs::create_directories(scratch.Path("folder"));
  EXPECT_EQ(snapshots.Open(scratch.Path("folder").u16string(), source), OpenResult::kCannotOpen);

  // This placer refuses every copy. The original is readable, so the result must be kNotCopied,
  // distinct from the kCannotOpen of a missing file.
  FileSnapshots noRoom([](const fs::path&, fs::path&, std::string& reason) {
    reason = "No space left on device";
    return false;
  });
  EXPECT_EQ(noRoom.Open(Write("Image.dd", "image"), source), OpenResult::kNotCopied);
}

}  // namespace
}  // namespace moravel
