/*
 * Checks DeviceTable and the text codec through small hand-worked cases and one long random run.
 * The short cases pin down the reset rule, reads and writes outside the table, and the row numbers
 * that InsertPlaceholderRow and DeleteSelectedRows put in column 0. The random run applies the
 * same edit to the table and to a model of plain strings, then compares the two through Cell. Row
 * identities are compared as well, so a row that moves must keep its own.
 */
#include "tabrix/table/device_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Copies the cell's text into a string of its own, so the value compared does not depend on the
// table's storage afterwards.
std::u16string Cell(const DeviceTable& t, int r, int c) { return std::u16string(t.CellText(r, c)); }

TEST(DeviceTableTest, ResetWithSixGivesStandardColumnsAndDropsRows) {
  DeviceTable table;
  EXPECT_EQ(table.ColumnCount(), 6);
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(table.ColumnHeader(0), u"序号");
  EXPECT_EQ(table.ColumnHeader(5), u"gateway");
  // The row and the width of 80 are planted so that the reset has something to undo; the widths
  // must be back at 150.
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
  // 5 and 7 lie on either side of the accepted count 6, so a reset that took a range of counts
  // would lose the row or the width 42 here.
  table.ResetDeviceTable(5);
  table.ResetDeviceTable(7);
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.ColumnWidth(1), 42);
}

TEST(DeviceTableTest, MissingCellsReadEmptyAndIgnoreWrites) {
  DeviceTable table;
  table.InsertRow(0, u"1");
  // Columns run from 0 to 5, so 6 is the first one past the end; row 3 is likewise missing from a
  // table of one row.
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
    // The names 101 to 105 record where a row started, since the numbers in column 0 are rewritten
    // by the deletion.
    table.SetCellText(i, kColumnName, DecimalText(100 + i + 1));
  }
  // The indexes count from 0: 3 and 1 are the rows shown as 4 and 2, named 104 and 102. If 1 went
  // first and the indexes were not adjusted, 3 would then hit the row named 105.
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
  // A renumbering would turn this 7 into 1, so its survival shows that the empty selection left
  // the numbers alone.
  table.SetCellText(0, 0, u"7");  // only the commands renumber
  DeleteSelectedRows(table, {});
  EXPECT_EQ(Cell(table, 0, 0), u"7");
}

// Random edits of the pooled table beside a plain model of six strings a
// row: cells set to new texts and to views of the table's own cells, rows
// inserted, deleted and reordered, copies taken and then left behind. So
// much text is replaced (up to 3,000 characters a cell) that the pool is
// compacted more than once; the table and every copy must still read as
// their models, and rows keep their identities.
TEST(DeviceTableTest, EditsMatchAPlainModelThroughCompactions) {
  using Model = std::vector<std::array<std::u16string, kDeviceColumnCount>>;
  // A failed ASSERT leaves just this lambda, not the test around it; the periodic call below is
  // therefore wrapped in ASSERT_NO_FATAL_FAILURE to stop the run at the first difference.
  const auto expectSame = [](const DeviceTable& table, const Model& model, const std::vector<std::uint64_t>& ids) {
    ASSERT_EQ(table.RowCount(), static_cast<int>(model.size()));
    for (int r = 0; r < table.RowCount(); ++r) {
      ASSERT_EQ(table.RowIdentity(r), ids[r]) << r;
      for (int c = 0; c < kDeviceColumnCount; ++c) ASSERT_EQ(Cell(table, r, c), model[r][c]) << r << "," << c;
    }
  };
  std::mt19937 random(20261218);
  // Gives 0 to n - 1 and needs n above 0, because of the remainder. An empty table is therefore
  // sent to the insert branch, where n is rows + 1.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  DeviceTable table;
  Model model;
  std::vector<std::uint64_t> ids;
  DeviceTable copy;
  Model copyModel;
  std::vector<std::uint64_t> copyIds;
  for (int step = 0; step < 6000; ++step) {
    const int rows = table.RowCount();
    // Of the twelve values, 0 and 1 insert, 2 deletes, 3 reorders, 4 and 5 copy a cell, and 6 to
    // 11 write new text, except that 6 takes a copy on steps divisible by 50.
    const int op = rows == 0 ? 0 : pick(12);
    if (op < 2) {
      const int at = table.InsertRow(pick(rows + 1), DecimalText(step));
      // The braces fill the first string and leave the other five empty, which is what the
      // inserted row must read as.
      model.insert(model.begin() + at, {DecimalText(step)});
      ids.insert(ids.begin() + at, table.RowIdentity(at));
    } else if (op == 2) {
      const int r = pick(rows);
      table.DeleteRow(r);
      model.erase(model.begin() + r);
      ids.erase(ids.begin() + r);
    } else if (op == 3) {
      std::vector<int> order(rows);
      for (int r = 0; r < rows; ++r) order[r] = r;
      std::shuffle(order.begin(), order.end(), random);
      table.ReorderRows(order);
      Model moved;
      std::vector<std::uint64_t> movedIds;
      for (int from : order) {
        // order holds old indexes by new position: {2, 0, 1} puts old row 2 first. The identities
        // move by the same rule.
        moved.push_back(model[from]);
        movedIds.push_back(ids[from]);
      }
      model = std::move(moved);
      ids = std::move(movedIds);
    } else if (op < 6) {
      const int r = pick(rows), c = pick(kDeviceColumnCount), fromRow = pick(rows), fromColumn = pick(kDeviceColumnCount);
      // The view may point into the storage being written, even at the very cell being replaced,
      // so the text must survive a compaction set off by this call.
      table.SetCellText(r, c, table.CellText(fromRow, fromColumn));
      model[r][c] = model[fromRow][fromColumn];
    } else if (op == 6 && step % 50 == 0) {
      // The three are taken together and then left alone, so later edits to the table must not
      // show through in the copy.
      copy = table;
      copyModel = model;
      copyIds = ids;
    } else {
      const int r = pick(rows), c = pick(kDeviceColumnCount);
      std::u16string text(static_cast<std::size_t>(pick(3000)), u'a');
      for (char16_t& ch : text) ch = static_cast<char16_t>(u'a' + pick(26));
      table.SetCellText(r, c, text);
      model[r][c] = text;
    }
    if (step % 500 == 0) ASSERT_NO_FATAL_FAILURE(expectSame(table, model, ids)) << "step " << step;
  }
  expectSame(table, model, ids);
  expectSame(copy, copyModel, copyIds);
}

TEST(TextCodecTest, RoundTripsAndReplacesInvalidBytes) {
  EXPECT_EQ(ToUtf8(u"序号 IP 𝄞"), "序号 IP 𝄞");
  EXPECT_EQ(FromUtf8("序号 IP 𝄞"), u"序号 IP 𝄞");
  // The literal is split because a hex escape takes in following hex digits, and b is one.
  EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\uFFFDb");
  // Two bytes of an unfinished three-byte sequence give two replacement characters, one for each
  // byte.
  EXPECT_EQ(FromUtf8("\xe5\xba"), u"\uFFFD\uFFFD");  // truncated sequence
  EXPECT_EQ(FromUtf8("\xc0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
  // A surrogate without its partner has no UTF-8 form; the expected bytes are U+FFFD in UTF-8.
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tabrix
