/*
 * Checks which working folder is used at start and how the caption names it.
 */
#include "moravel/presenter/working_folder.h"

#include <gtest/gtest.h>

namespace moravel {
namespace {

TEST(WorkingFolderTest, RememberedFolderWinsWhileItIsAFolder) {
  // Stands in for the file system check, so the test needs no real folders: "/sites/a" is the one
  // folder that exists, and the other cases fall back to "/started".
  auto onlySiteA = [](const std::string& p) { return p == "/sites/a"; };
  struct Case {
    const char* name;
    std::optional<std::string> remembered;
    std::string expected;
  } cases[] = {
      {"remembered and present", "/sites/a", "/sites/a"},
      {"remembered but gone", "/sites/b", "/started"},
      {"nothing remembered", std::nullopt, "/started"},
      {"remembered empty", "", "/started"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartWorkingFolder(c.remembered, "/started", onlySiteA), c.expected) << c.name;
  }
}

TEST(WorkingFolderTest, CaptionNamesTheFolderOrSaysThereIsNone) {
  EXPECT_EQ(WorkingFolderCaption(u"/sites/楼A"), u"工作目录：/sites/楼A");
  EXPECT_EQ(WorkingFolderCaption(u""), u"工作目录：（未选择）");
}

}  // namespace
}  // namespace moravel
