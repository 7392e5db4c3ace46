#include "tabrix/presenter/recent_files.h"

#include <gtest/gtest.h>

namespace tabrix {
namespace {

TEST(RecentFilesTest, NewestFirstEachFileOnceAtMostEight) {
  RecentFiles recent;
  for (int i = 1; i <= 10; ++i) recent.Add("/site/t" + std::to_string(i) + ".xlsx");
  recent.Add("/site/./t5.xlsx");  // the same file, spelt otherwise
  ASSERT_EQ(recent.Items().size(), kRecentFilesMax);
  EXPECT_EQ(recent.Items()[0], "/site/t5.xlsx");
  EXPECT_EQ(recent.Items()[1], "/site/t10.xlsx");
  EXPECT_EQ(recent.Items().back(), "/site/t3.xlsx");
}

TEST(RecentFilesTest, StoredListIsCleanedAndKeepsItsOrder) {
  RecentFiles recent({"/a.xlsx", "", "/b.csv", "/a.xlsx"});
  EXPECT_EQ(recent.Items(), (std::vector<std::string>{"/a.xlsx", "/b.csv"}));
  recent.Remove("/a.xlsx");
  EXPECT_EQ(recent.Items(), (std::vector<std::string>{"/b.csv"}));
}

}  // namespace
}  // namespace tabrix
