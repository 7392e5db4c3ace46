#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

// The guide shipped with the programs: it opens offline from any folder, so
// it refers to nothing outside itself, and it describes what the window does
// now (it once told users that Enter ends Tabrix and knew nothing of the
// problems panel, autosave, paste, find or the plan).
TEST(UserGuideTest, SelfContainedAndDescribesTheProgramsAsTheyAre) {
  std::ifstream in(fs::path(TABRIX_SOURCE_DIR) / "tabrix/app/help/help.html", std::ios::binary);
  const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(guide.empty());
  EXPECT_NE(guide.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("})
    EXPECT_EQ(guide.find(outside), std::string::npos) << outside;

  std::set<std::string> ids;
  const std::regex id("id=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), id); it != std::sregex_iterator(); ++it)
    ids.insert((*it)[1]);
  const std::regex link("href=\"#([^\"]+)\"");
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), link); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(ids.count((*it)[1])) << "no target for #" << (*it)[1];

  const char* topics[] = {"问题面板", "自动保存", "粘贴", "查找", "排序", "地址规划图", "另存为",
                          ".bak", "最近的文件", "直接输入", "tabrix-cli", "moravel-cli", "批量操作",
                          "工作文件夹", "--reply-timeout", "--min-rate", "传输过慢", "unconfirmed", "报告"};
  for (const char* topic : topics) EXPECT_NE(guide.find(topic), std::string::npos) << topic;
  EXPECT_EQ(guide.find("按 Enter 键，也会结束 Tabrix"), std::string::npos);
}

}  // namespace
}  // namespace tabrix
