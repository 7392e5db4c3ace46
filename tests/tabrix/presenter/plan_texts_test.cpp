// The plan window's header and its export's file name.
#include "tabrix/presenter/plan_texts.h"

#include <gtest/gtest.h>

namespace tabrix {
namespace {

TEST(PlanTextsTest, HeaderNamesTheRunItsTableAndItsDocument) {
  EXPECT_EQ(PlanHeaderText(true, u"2026-03-01 09:30:00", u"/site/楼栋.xlsx", u"/site/test.xml"),
            u"地址规划图于 2026-03-01 09:30:00 生成，表格：楼栋.xlsx，文件：/site/test.xml");
  EXPECT_EQ(PlanHeaderText(false, u"2026-03-01 09:30:00", u"", u"C:\\site\\test.xml"),
            u"生成失败的地址规划图于 2026-03-01 09:30:00 生成，表格：（未保存），文件：C:\\site\\test.xml");
}

TEST(PlanTextsTest, ExportTakesTheFiltersSuffixOnlyWhenTheNameHasNone) {
  struct Case {
    const char16_t* chosen;
    bool pngFilter;
    const char16_t* file;
    bool svg;
  } const cases[] = {
      {u"/out/plan", false, u"/out/plan.svg", true},
      {u"/out/plan", true, u"/out/plan.png", false},
      {u"/out/plan.PNG", false, u"/out/plan.PNG", false},  // the name's own suffix wins
      {u"/out/plan.SVG", true, u"/out/plan.SVG", true},
      {u"/v1.2/plan", true, u"/v1.2/plan.png", false},  // a dot in a folder is no suffix
      {u"C:\\v1.2\\plan", false, u"C:\\v1.2\\plan.svg", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanExportFile(c.chosen, c.pngFilter), c.file);
    EXPECT_EQ(PlanExportIsSvg(c.file), c.svg);
  }
}

}  // namespace
}  // namespace tabrix
