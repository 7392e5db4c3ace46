// The stand-in device's disk writer: uploads written side by side each reach
// their file whole and in order; a dropped one or one that cannot be written
// leaves its target as it was and says why.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "moravel/devsim/disk_writer.h"
#include "tests/support/scratch_folder.h"

namespace moravel::devsim {
namespace {

using test_support::ScratchFolder;

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

void Append(StoredUpload& upload, const std::string& bytes) {
  upload.Append(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool WaitFinished(const StoredUpload& upload) {
  for (int i = 0; i < 1000 && !upload.Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return upload.Finished();
}

TEST(DiskWriterTest, InterleavedUploadsAreStoredWholeAndInOrder) {
  ScratchFolder scratch;
  std::atomic<int> wakes{0};
  DiskWriter writer([&] { ++wakes; }, 3);
  const std::string first = Pattern(3 << 20, 1);
  const std::string second = Pattern(700000, 2);
  auto a = writer.Begin(scratch.Path("dev1/UserDev/a.bin"));
  auto b = writer.Begin(scratch.Path("dev2/b.bin"));
  // Pieces of odd sizes, so blocks fill across them; a backlogged upload
  // waits as its session would.
  std::size_t atA = 0;
  std::size_t atB = 0;
  while (atA < first.size() || atB < second.size()) {
    if (atA < first.size() && !a->Backlogged()) {
      Append(*a, first.substr(atA, 65000));
      atA += 65000;
    }
    if (atB < second.size()) {
      Append(*b, second.substr(atB, 17000));
      atB += 17000;
    }
    if (a->Backlogged()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  a->Finish(true);
  b->Finish(true);
  ASSERT_TRUE(WaitFinished(*a));
  ASSERT_TRUE(WaitFinished(*b));
  EXPECT_EQ(a->Error(), "");
  EXPECT_EQ(b->Error(), "");
  EXPECT_EQ(scratch.Read("dev1/UserDev/a.bin"), first);
  EXPECT_EQ(scratch.Read("dev2/b.bin"), second);
  EXPECT_GE(wakes.load(), 2);  // each finish wakes the loop
}

TEST(DiskWriterTest, DroppedOrUnwritableUploadsLeaveTheTargetAsItWas) {
  ScratchFolder scratch;
  scratch.Write("dev/kept.bin", "old");
  scratch.Write("blocker", "a file where a folder should be");
  DiskWriter writer([] {}, 2);
  auto dropped = writer.Begin(scratch.Path("dev/kept.bin"));
  Append(*dropped, Pattern(1 << 20, 3));
  dropped->Finish(false);
  auto unwritable = writer.Begin(scratch.Path("blocker/x.bin"));
  Append(*unwritable, "bytes");
  unwritable->Finish(true);
  ASSERT_TRUE(WaitFinished(*dropped));
  ASSERT_TRUE(WaitFinished(*unwritable));
  EXPECT_EQ(dropped->Error(), "");
  EXPECT_EQ(scratch.Read("dev/kept.bin"), "old");
  EXPECT_EQ(scratch.List("dev"), std::vector<std::string>{"kept.bin"});  // no temporary left
  EXPECT_NE(unwritable->Error().find("blocker/x.bin"), std::string::npos) << unwritable->Error();
}

}  // namespace
}  // namespace moravel::devsim
