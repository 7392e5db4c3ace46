#include "tabrix/table/device_table.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

std::u16string Cell(const DeviceTable& t, int r, int c) { return t.CellText(r, c); }

TEST(DeviceTableTest, ResetWithSixGivesStandardColumnsAndDropsRows) {
  DeviceTable table;
  EXPECT_EQ(table.ColumnCount(), 6);
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(table.ColumnHeader(0), u"序号");
  EXPECT_EQ(table.ColumnHeader(5), u"gateway");
  table.InsertRow(0, u"1");
  table.SetColumnWidth(2, 80);
  table.ResetDeviceTable(6);
  EXPECT_EQ(table.RowCount(), 0);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(table.ColumnWidth(c), 150);
}

TEST(DeviceTableTest, ResetWithOtherCountChangesNothing) {
  DeviceTable table;
  table.InsertRow(0, u"1");
  table.SetColumnWidth(1, 42);
  table.ResetDeviceTable(5);
  table.ResetDeviceTable(7);
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.ColumnWidth(1), 42);
}

TEST(DeviceTableTest, MissingCellsReadEmptyAndIgnoreWrites) {
  DeviceTable table;
  table.InsertRow(0, u"1");
  table.SetCellText(0, 6, u"x");
  table.SetCellText(3, 1, u"x");
  EXPECT_EQ(Cell(table, 0, 6), u"");
  EXPECT_EQ(Cell(table, 0, -1), u"");
  EXPECT_EQ(Cell(table, 5, 1), u"");
}

TEST(DeviceTableTest, InsertThreeTimesNumbersRowsWithPlaceholders) {
  DeviceTable table;
  for (int i = 0; i < 3; ++i) InsertPlaceholderRow(table);
  ASSERT_EQ(table.RowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Cell(table, r, 0), DecimalText(r + 1));
    for (int c = 1; c < 6; ++c) EXPECT_EQ(Cell(table, r, c), u"添加一行");
  }
}

TEST(DeviceTableTest, DeleteRowsTwoAndFourOfFiveRenumbers) {
  DeviceTable table;
  for (int i = 0; i < 5; ++i) {
    InsertPlaceholderRow(table);
    table.SetCellText(i, kColumnName, DecimalText(100 + i + 1));
  }
  DeleteSelectedRows(table, {3, 1});
  ASSERT_EQ(table.RowCount(), 3);
  const char16_t* names[] = {u"101", u"103", u"105"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Cell(table, r, 0), DecimalText(r + 1));
    EXPECT_EQ(Cell(table, r, kColumnName), names[r]);
  }
}

TEST(DeviceTableTest, DeleteWithNothingSelectedChangesNothing) {
  DeviceTable table;
  InsertPlaceholderRow(table);
  table.SetCellText(0, 0, u"7");  // only the commands renumber
  DeleteSelectedRows(table, {});
  EXPECT_EQ(Cell(table, 0, 0), u"7");
}

TEST(TextCodecTest, RoundTripsAndReplacesInvalidBytes) {
  EXPECT_EQ(ToUtf8(u"序号 IP 𝄞"), "序号 IP 𝄞");
  EXPECT_EQ(FromUtf8("序号 IP 𝄞"), u"序号 IP 𝄞");
  EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\uFFFDb");
  EXPECT_EQ(FromUtf8("\xe5\xba"), u"\uFFFD\uFFFD");  // truncated sequence
  EXPECT_EQ(FromUtf8("\xc0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tabrix
