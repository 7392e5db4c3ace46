// The problems list without a panel: what it lists, what a click on an
// entry chooses, and when the engine's failure stands first.
#include "tabrix/presenter/problems_list.h"

#include <gtest/gtest.h>

namespace tabrix {
namespace {

DeviceTable TableOf(const std::vector<std::vector<std::u16string>>& rows) {
  DeviceTable table;
  for (const auto& cells : rows) {
    const int r = InsertPlaceholderRow(table);
    for (int c = 0; c < 5; ++c) table.SetCellText(r, c + 1, cells[c]);
  }
  return table;
}

// Row 1's gateway is no address (a fault); row 2's name is empty (a warning).
DeviceTable SlipsTable() {
  return TableOf({{u"1010101101", u"101室", u"192.168.1.11", u"255.255.255.0", u"192.168.1.1"},
                  {u"1010101102", u"102室", u"192.168.1.12", u"255.255.255.0", u"192.168.1.300"},
                  {u"1010101103", u"", u"192.168.1.13", u"255.255.255.0", u"192.168.1.1"}});
}

// Two segments over one range: a network fault behind rows 0 and 1.
DeviceTable OverlapTable() {
  return TableOf({{u"1010101101", u"a", u"192.168.1.10", u"255.255.255.0", u"192.168.1.1"},
                  {u"1010101102", u"b", u"192.168.1.11", u"255.255.0.255", u"192.168.1.1"}});
}

TEST(ProblemsListTest, EntriesHeadingAndTintsFollowTheProblems) {
  ProblemsList list;
  list.Refresh(SlipsTable());
  ASSERT_EQ(list.Problems().size(), 2u);
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_TRUE(list.Entries()[0].fault);
  EXPECT_EQ(list.Entries()[0].text, list.Problems()[0].message + u"　—　" + list.Problems()[0].cause);
  EXPECT_EQ(list.Entries()[0].toolTip, u"生成配置表会停在这一行");
  EXPECT_FALSE(list.Entries()[1].fault);
  EXPECT_EQ(list.Entries()[1].text, u"提醒 第3行　—　" + list.Problems()[1].cause);
  EXPECT_EQ(list.Heading(), u"问题：1 处错误，1 处提醒（单击一条可跳到该单元格）");
  ASSERT_EQ(list.Tints().size(), 2u);
  EXPECT_EQ(list.Tints()[0].row, 1);
  EXPECT_EQ(list.Tints()[0].column, kColumnGateway);
  EXPECT_TRUE(list.Tints()[0].fault);
  EXPECT_FALSE(list.Tints()[1].fault);

  list.Refresh(TableOf({{u"1010101101", u"101室", u"192.168.1.11", u"255.255.255.0", u"192.168.1.1"}}));
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_EQ(list.Heading(), u"问题：没有发现问题");
}

TEST(ProblemsListTest, AClickChoosesTheCellOrEveryRowBehindANetworkFault) {
  ProblemsList list;
  list.Refresh(SlipsTable());
  ProblemChoice choice = list.Choose(0);
  EXPECT_EQ(choice.kind, ProblemChoice::kCell);
  EXPECT_EQ(choice.row, 1);
  EXPECT_EQ(choice.column, kColumnGateway);
  EXPECT_EQ(list.Choose(2).kind, ProblemChoice::kNothing);
  EXPECT_EQ(list.Choose(-1).kind, ProblemChoice::kNothing);

  list.Refresh(OverlapTable());
  int network = -1;
  for (int i = 0; i < static_cast<int>(list.Problems().size()); ++i)
    if (!list.Problems()[i].rows.empty()) network = i;
  ASSERT_GE(network, 0);
  EXPECT_EQ(list.Entries()[network].toolTip, u"配置表引擎会在这里失败；单击选中这些行");
  choice = list.Choose(network);
  EXPECT_EQ(choice.kind, ProblemChoice::kRows);
  EXPECT_EQ(choice.rows, list.Problems()[network].rows);
  EXPECT_EQ(choice.row, list.Problems()[network].row);
}

TEST(ProblemsListTest, EngineFailureStandsFirstUnlessNetworkFaultsNameIt) {
  ProblemsList list;
  list.SetEngineFailure(u"写不了 tabrix.txt", {0, 2});
  list.Refresh(SlipsTable());
  ASSERT_TRUE(list.ShowsEngineFailure());
  ASSERT_EQ(list.Entries().size(), 3u);
  EXPECT_EQ(list.Entries()[0].text, u"生成失败　—　写不了 tabrix.txt");
  EXPECT_EQ(list.Entries()[0].toolTip, u"配置表引擎停在这里");
  ProblemChoice choice = list.Choose(0);
  EXPECT_EQ(choice.kind, ProblemChoice::kRows);
  EXPECT_EQ(choice.rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(choice.row, 0);
  EXPECT_EQ(choice.column, kColumnIp);
  // The entries after it keep their problems.
  EXPECT_EQ(list.Choose(1).row, list.Problems()[0].row);

  // One row behind it: that row's cell.
  list.SetEngineFailure(u"网段 1 不存在", {2});
  list.Refresh(SlipsTable());
  EXPECT_EQ(list.Choose(0).kind, ProblemChoice::kCell);
  // None: a click does nothing.
  list.SetEngineFailure(u"配置表引擎失败，原因不明", {});
  list.Refresh(SlipsTable());
  EXPECT_EQ(list.Choose(0).kind, ProblemChoice::kNothing);

  // Network faults already name the cause, and all the others with it.
  list.SetEngineFailure(u"网段 1 与网段 2 重叠", {0, 1});
  list.Refresh(OverlapTable());
  EXPECT_FALSE(list.ShowsEngineFailure());
  EXPECT_EQ(list.Entries().size(), list.Problems().size());

  // An edit: the failure spoke of the table before.
  list.SetEngineFailure(u"写不了 tabrix.txt", {0});
  list.TableChanged();
  list.Refresh(SlipsTable());
  EXPECT_FALSE(list.ShowsEngineFailure());
  EXPECT_TRUE(list.EngineFailureText().empty());
}

}  // namespace
}  // namespace tabrix
