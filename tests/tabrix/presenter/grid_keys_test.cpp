/*
 * Checks two rules that need no window: which typed text opens a cell's editor, and how spare
 * height is shared between the grid and the panel.
 */
#include "tabrix/presenter/grid_keys.h"

#include <gtest/gtest.h>

#include "tabrix/table/device_table.h"

namespace tabrix {
namespace {

TEST(GridKeysTest, PrintableTextOnADataCellStartsEditing) {
  struct Case {
    const char* name;
    int column;
    std::u16string_view typed;
    bool modifier;
    bool starts;
  };
  // Each refused case breaks one condition only: a data column, no modifier, or printable text.
  // Delete (0x7f) lies above the space, so a test for codes below 0x20 alone would let it through.
  const Case cases[] = {
      {"digit on 编号", kColumnDeviceNumber, u"1", false, true},
      {"letter on gateway", kColumnGateway, u"g", false, true},
      {"space", kColumnName, u" ", false, true},
      {"input method's Chinese", kColumnName, u"张三", false, true},
      {"序号 is the row's position", kColumnRowNumber, u"5", false, false},
      {"no column", -1, u"5", false, false},
      {"past the last column", kDeviceColumnCount, u"5", false, false},
      {"Ctrl+C is a shortcut", kColumnIp, u"c", true, false},
      {"arrow keys carry no text", kColumnIp, u"", false, false},
      {"Tab", kColumnIp, u"\t", false, false},
      {"Enter", kColumnIp, u"\r", false, false},
      {"Esc", kColumnIp, u"\x1b", false, false},
      {"Backspace", kColumnIp, u"\b", false, false},
      {"Delete", kColumnIp, u"\x7f", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypingStartsEdit(c.column, c.typed, c.modifier), c.starts) << c.name;
}

TEST(GridKeysTest, EmptyPanelLeavesExtraHeightToTheGrid) {
  EXPECT_EQ(ShareOfExtraHeight(0).panel, 0);
  EXPECT_GT(ShareOfExtraHeight(0).grid, 0);
  EXPECT_GT(ShareOfExtraHeight(3).panel, 0);
  // Only the order of the two shares is fixed, so their values can change as long as the grid gets
  // more.
  EXPECT_GT(ShareOfExtraHeight(3).grid, ShareOfExtraHeight(3).panel);
}

}  // namespace
}  // namespace tabrix
