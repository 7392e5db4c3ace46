/*
 * Checks how blocks of text enter and leave a DeviceTable, and how its rows are sorted.
 * ParseTabText turns tab-separated text into a TextBlock, a list of rows of cells, and
 * FormatTabText writes one back. PasteBlock lays such a block over the table from a given cell,
 * and SortRows reorders rows by a column; after both, column 0 must again count from 1.
 */
#include "tabrix/table/table_edits.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

TEST(TabTextTest, ReadsWhatExcelPutsOnTheClipboard) {
  struct Case {
    const char* name;
    std::u16string text;
    TextBlock block;
  };
  // A line end closes a row without starting another, while a tab at the end of a line does leave
  // an empty last cell. Quotes count as quoting when they open a cell and are closed; inside, a
  // doubled quote stands for one.
  const Case cases[] = {
      {"two rows with CR LF", u"1\ta\r\n2\tb\r\n", {{u"1", u"a"}, {u"2", u"b"}}},
      {"last row without line end", u"1\ta\n2\tb", {{u"1", u"a"}, {u"2", u"b"}}},
      {"empty cells kept", u"\tx\t\r\n", {{u"", u"x", u""}}},
      {"quoted cell with break and quote", u"\"a\r\nb \"\"q\"\"\"\tc\r\n", {{u"a\r\nb \"q\"", u"c"}}},
      {"quote inside a cell is text", u"5\"\tx\r\n", {{u"5\"", u"x"}}},
      {"unclosed quote is text", u"\"abc\r\n", {{u"\"abc"}}},
      {"one cell", u"x", {{u"x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTabText(c.text), c.block) << c.name;
}

TEST(TabTextTest, FormatReadsBackAlike) {
  // The tab, the quotes and the line break would split or alter their cells if written bare, and
  // the empty cell must hold its place at the start of the row.
  const TextBlock block = {{u"1010101101", u"a\tb", u"say \"hi\""}, {u"", u"line\nbreak", u"x"}};
  EXPECT_EQ(ParseTabText(FormatTabText(block)), block);
  EXPECT_EQ(FormatTabText({{u"a", u"b"}}), u"a\tb\r\n");
}

TEST(PasteBlockTest, AddsNumberedRowsAndLeavesOutColumnsBeyondGateway) {
  DeviceTable table;
  InsertPlaceholderRow(table);
  InsertPlaceholderRow(table);
  // Pasted at the name cell of row 2: three columns fit (名称, IP, mask,
  // gateway take four), the fifth and sixth are left out.
  const TextBlock block = {{u"n1", u"ip1", u"m1", u"g1", u"x", u"y"}, {u"n2"}, {u"n3", u"ip3"}};
  // Three block rows from index 1 reach index 3, so a table of two rows has to grow to four.
  EXPECT_EQ(PasteBlock(table, 1, kColumnName, block), 2);
  ASSERT_EQ(table.RowCount(), 4);
  EXPECT_EQ(table.CellText(1, kColumnName), u"n1");
  EXPECT_EQ(table.CellText(1, kColumnGateway), u"g1");
  EXPECT_EQ(table.CellText(1, kColumnDeviceNumber), u"添加一行");
  EXPECT_EQ(table.CellText(3, kColumnIp), u"ip3");
  // The third block row has no mask cell, and in a row the paste added that reads as empty, not as
  // the placeholder.
  EXPECT_EQ(table.CellText(3, kColumnMask), u"");
  for (int r = 0; r < 4; ++r) EXPECT_EQ(table.CellText(r, kColumnRowNumber), DecimalText(r + 1));
  // Column 0 takes no text: the block starts at 编号.
  EXPECT_EQ(PasteBlock(table, 0, kColumnRowNumber, {{u"1010101101"}}), 0);
  EXPECT_EQ(table.CellText(0, kColumnDeviceNumber), u"1010101101");
  EXPECT_EQ(table.CellText(0, kColumnRowNumber), u"1");
}

TEST(SortRowsTest, AddressesSortByValueAndRowsAreRenumbered) {
  DeviceTable table;
  const char16_t* ips[] = {u"10.0.0.10", u"x", u"10.0.0.9", u"9.1.1.1", u"10.0.0.9"};
  for (int r = 0; r < 5; ++r) {
    InsertPlaceholderRow(table);
    table.SetCellText(r, kColumnIp, ips[r]);
    table.SetCellText(r, kColumnName, u"d" + DecimalText(r));
  }
  SortRows(table, kColumnIp, true);
  const char16_t* names[] = {u"d3", u"d2", u"d4", u"d0", u"d1"};  // equal IPs keep their order
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(table.CellText(r, kColumnName), names[r]) << r;
    EXPECT_EQ(table.CellText(r, kColumnRowNumber), DecimalText(r + 1));
  }
  // Descending order over d0 to d4 puts d4 on top.
  SortRows(table, kColumnName, false);
  EXPECT_EQ(table.CellText(0, kColumnName), u"d4");
}

}  // namespace
}  // namespace tabrix
