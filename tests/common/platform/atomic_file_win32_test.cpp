// The Windows atomic write, run under Wine by the Windows build: Chinese
// names with spaces through the wide API, and the two ways Windows refuses a
// replacement (a read-only target, a target another program holds open),
// each with its reason and the old file untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/atomic_file.h"
#include "tests/support/scratch_folder.h"

namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(AtomicFileWindows, ChineseFolderAndNameWithSpaces) {
  test_support::ScratchFolder scratch;
  const fs::path folder = scratch.Root() / fs::path(u8"项目 资料");
  fs::create_directories(folder);
  const fs::path target = folder / fs::path(u8"设备表 副本.xml");
  std::string error;
  ASSERT_TRUE(common::WriteFileAtomically(target, "first", error)) << error;
  ASSERT_TRUE(common::WriteFileAtomically(target, "second", error)) << error;
  EXPECT_EQ(ReadAll(target), "second");
  EXPECT_EQ(Entries(folder), std::vector<fs::path>{target.filename()});
}

TEST(AtomicFileWindows, RefusedReplacementKeepsOldFileAndSaysWhy) {
  test_support::ScratchFolder scratch;
  const fs::path target = scratch.Root() / fs::path(u8"测试.xml");
  WriteRaw(target, "old");

  struct Case {
    const char* name;
    bool readOnly;
    bool heldOpen;
  };
  for (const Case& c : {Case{"read-only", true, false}, Case{"open elsewhere", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.readOnly) ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    // Excel opens a workbook without delete sharing: nobody may replace it.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.heldOpen) {
      held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    std::string error;
    EXPECT_FALSE(common::WriteFileAtomically(target, "new", error));
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    if (c.readOnly) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    // "<path>: <the system's reason>", the path in UTF-8.
    const std::string name = "测试.xml: ";
    const std::size_t at = error.find(name);
    ASSERT_NE(at, std::string::npos) << error;
    EXPECT_GT(error.size(), at + name.size() + 3) << error;
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Entries(scratch.Root()), std::vector<fs::path>{target.filename()});
  }
}

// A program that opened the file with no sharing at all: the atomic file
// and the programs over it say in words that another program has the file,
// naming it; the old file stays and no temporary is left.
TEST(AtomicFileWindows, FileOpenWithoutSharingIsNamedAsInUse) {
  test_support::ScratchFolder scratch;
  const fs::path target = scratch.Root() / fs::path(u8"设备表 1.xlsx");
  WriteRaw(target, "old");
  const HANDLE held =
      ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string error;
  EXPECT_FALSE(common::WriteFileAtomically(target, "new", error));
  ::CloseHandle(held);
  EXPECT_NE(error.find("设备表 1.xlsx: "), std::string::npos) << error;
  EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Entries(scratch.Root()), std::vector<fs::path>{target.filename()});
}

TEST(AtomicFileWindows, MissingFolderNamesThePath) {
  test_support::ScratchFolder scratch;
  const fs::path target = scratch.Root() / "missing" / "test.xml";
  std::string error;
  EXPECT_FALSE(common::WriteFileAtomically(target, "x", error));
  EXPECT_NE(error.find("test.xml: "), std::string::npos) << error;
}

TEST(AtomicFileWindows, ConcurrentWritersOfOneNameNeverMix) {
  test_support::ScratchFolder scratch;
  const fs::path target = scratch.Root() / "tabrix.txt";
  std::vector<std::thread> writers;
  for (char letter : {'a', 'b', 'c', 'd'}) {
    writers.emplace_back([&target, letter] {
      for (int round = 0; round < 20; ++round) {
        std::string error;
        // A rename may meet another's rename in flight and be refused;
        // what matters is that the file is always one writer's whole text.
        common::WriteFileAtomically(target, std::string(64 * 1024, letter), error);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string bytes = ReadAll(target);
  ASSERT_EQ(bytes.size(), 64u * 1024u);
  EXPECT_EQ(bytes, std::string(bytes.size(), bytes.front()));
}

TEST(AtomicFileWindows, StaleTemporariesGoOnlyWhenUnheld) {
  test_support::ScratchFolder scratch;
  const fs::path target = scratch.Root() / "test.xml";
  common::AtomicFile live(target);
  ASSERT_TRUE(live.Open());
  const fs::path stale = scratch.Root() / (common::TemporaryPrefixFor(target) + "zzzzzz");
  WriteRaw(stale, "left by a killed run");
  EXPECT_EQ(common::RemoveStaleTemporaries(scratch.Root(), std::chrono::seconds(0)), 1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live.TemporaryPath()));
  ASSERT_TRUE(live.Write("kept") && live.Commit()) << live.Error();
  EXPECT_EQ(ReadAll(target), "kept");
}

}  // namespace
