#include "common/platform/read_only_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/platform/file_open.h"
#include "tests/support/scratch_folder.h"

namespace {

using test_support::ScratchFolder;

TEST(ReadWholeFile, GivesEveryByteOfTheFile) {
  ScratchFolder folder;
  const std::string bytes = std::string("PK\x03\x04\0\r\n\xFF", 8) + std::string(300000, 'x');
  const auto path = folder.Write("设备表.xlsx", bytes);
  std::string read, error;
  ASSERT_TRUE(common::ReadWholeFile(path, read, error)) << error;
  EXPECT_EQ(read, bytes);

  folder.Write("empty", "");
  read = "old";
  ASSERT_TRUE(common::ReadWholeFile(folder.Path("empty"), read, error)) << error;
  EXPECT_EQ(read, "");
}

// A file that cannot be read is a failure that names it: never an empty
// result that a caller could write over a good file.
TEST(ReadWholeFile, WhatCannotBeReadFailsWithItsPathAndLeavesTheBytes) {
  ScratchFolder folder;
  folder.Make("folder");
  for (const char* name : {"missing.xlsx", "folder"}) {
    const auto path = folder.Path(name);
    std::string read = "kept", error;
    EXPECT_FALSE(common::ReadWholeFile(path, read, error)) << name;
    EXPECT_EQ(read, "kept") << name;
    EXPECT_EQ(error.rfind(common::Utf8FromPath(path) + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), common::Utf8FromPath(path).size() + 2) << "a reason follows: " << error;
  }
}

}  // namespace
