/*
 * Checks the recent files list, its menu labels and the extra line added to a failed open's
 * message.
 */
#include "tabrix/presenter/recent_files.h"

#include <gtest/gtest.h>

#include "tests/tabrix/recording_prompter.h"

namespace tabrix {
namespace {

TEST(RecentFilesTest, NewestFirstEachFileOnceAtMostEight) {
  RecentFiles recent;
  // Ten files leave t10 down to t3. Adding t5 again moves it to the front instead of pushing out
  // t3, because the path is compared after "./" is resolved.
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

TEST(RecentFilesTest, MenuLabelNumbersNamesAndKeepsAmpersands) {
  // The index counts from 0 and the label from 1. The single & marks the shortcut digit, so an &
  // in the path is doubled to show as itself.
  EXPECT_EQ(RecentFileLabel(0, "/site/设备表.xlsx"), u"&1 设备表.xlsx  (/site)");
  EXPECT_EQ(RecentFileLabel(7, "/A&B/t&1.csv"), u"&8 t&&1.csv  (/A&&B)");
}

TEST(RecentFilesTest, FailureMessageSaysTheFileLeftTheList) {
  testing::RecordingPrompter recorder;
  RecentFileFailurePrompter prompter(recorder);
  prompter.ShowMessage(u"打开 /a.xlsx 失败：文件不存在", u"错误提示！", MessageIcon::kStop, true);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, u"打开 /a.xlsx 失败：文件不存在\n已从最近的文件中移除。");
  EXPECT_EQ(recorder.messages[0].icon, MessageIcon::kStop);
}

}  // namespace
}  // namespace tabrix
