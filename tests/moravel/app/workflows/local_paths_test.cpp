/*
 * Checks the three rules that turn a file name into a local path. A working folder, when set,
 * decides all three; without one they fall back to the program folder, the bare relative name or
 * the root. The rules only build text, so the folders named here need not exist.
 */
#include "moravel/app/workflows/local_paths.h"

#include <gtest/gtest.h>

#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

TEST(LocalPathsTest, WorkingFolderWinsOverEveryFallback) {
  EXPECT_EQ(ProgramFolderRulePath(u"/srv/job", u"/opt/moravel/", u"test.xml"), u"/srv/job/test.xml");
  EXPECT_EQ(CurrentDirectoryRulePath(u"/srv/job", u"update.rar"), u"/srv/job/update.rar");
  EXPECT_EQ(RootRulePath(u"/srv/job", u"test.xml"), u"/srv/job/test.xml");
}

TEST(LocalPathsTest, FallbacksWithoutWorkingFolder) {
  EXPECT_EQ(ProgramFolderRulePath(u"", u"/opt/moravel/", u"Image.dd"), u"/opt/moravel/Image.dd");
  EXPECT_EQ(CurrentDirectoryRulePath(u"", u"update.rar"), u"update.rar");
  EXPECT_EQ(RootRulePath(u"", u"test_from_dev.xml"), u"/test_from_dev.xml");
}

TEST(LocalPathsTest, RootRuleDoesNotDoubleTheSeparator) {
  EXPECT_EQ(RootRulePath(u"/", u"test.xml"), u"/test.xml");
  EXPECT_EQ(RootRulePath(u"/srv/job/", u"test.xml"), u"/srv/job/test.xml");
}

TEST(LocalPathsTest, LongJoinedPathsAreNotCut) {
  // The folder has 601 characters, and the joined path adds 9: one separator and the eight of
  // "test.xml".
  const std::u16string folder = u"/" + std::u16string(600, u'd');
  EXPECT_EQ(ProgramFolderRulePath(folder, u"", u"test.xml").size(), folder.size() + 9);
  EXPECT_EQ(RootRulePath(folder, u"test.xml").size(), folder.size() + 9);
}

TEST(LocalPathsTest, ExecutableFolderIsTheFolderOfThisProgram) {
  const std::u16string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), u'/');
  // The closing separator matches the form in which the tests above pass the program folder.
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_EQ(folder.find(u"//"), std::u16string::npos);
}

}  // namespace
}  // namespace moravel
