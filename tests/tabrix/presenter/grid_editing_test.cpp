// The grid's editing rules without a window: where the editor's keys go,
// where a paste lands, and how find walks the table.
#include "tabrix/presenter/grid_editing.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"
#include "tests/tabrix/presenter/recorders.h"

namespace tabrix {
namespace {

// Walks a table of three rows, so rows 0 to 2 exist. Tab leaves gateway for 编号 one row down,
// skipping 序号, and Shift+Tab does the reverse.
TEST(GridEditingTest, TabAndShiftTabWalkTheDataCellsAcrossRowEnds) {
  struct Case {
    const char* name;
    GridCell from;
    bool backwards;
    GridCell to;
    bool edit;
  } const cases[] = {
      {"next column", {1, kColumnName}, false, {1, kColumnIp}, true},
      {"last column wraps to the next row's 编号", {1, kColumnGateway}, false, {2, kColumnDeviceNumber}, true},
      {"back from 编号 wraps to the row above's gateway", {1, kColumnDeviceNumber}, true, {0, kColumnGateway}, true},
      {"past the last cell ends the edit there", {2, kColumnGateway}, false, {2, kColumnGateway}, false},
      {"before the first cell ends the edit there", {0, kColumnDeviceNumber}, true, {0, kColumnDeviceNumber}, false},
  };
  for (const Case& c : cases) {
    // The 3 is the row count. From gateway in row 2 there is no next cell, so the same cell comes
    // back with edit false; the flag, not a changed cell, tells that the walk is over.
    const TabStep step = CellAfterTab(c.from, c.backwards, 3);
    EXPECT_EQ(step.cell, c.to) << c.name;
    EXPECT_EQ(step.edit, c.edit) << c.name;
  }
}

TEST(GridEditingTest, EnterF2AndTheRowNumberColumn) {
  // The column is kept and the row stops at the count less one: 0 goes to 1, while 2 stays 2.
  EXPECT_EQ(CellBelow({0, kColumnIp}, 3), (GridCell{1, kColumnIp}));
  EXPECT_EQ(CellBelow({2, kColumnIp}, 3), (GridCell{2, kColumnIp}));  // the last row stays
  // With no rows there is nothing to clamp to, so the answer must be an invalid cell and not row
  // 0.
  EXPECT_FALSE(CellBelow({-1, kColumnIp}, 0).Valid());
  // 序号 is the row's position: F2 there edits 编号, a double-click nothing.
  EXPECT_EQ(CellToEdit({4, kColumnRowNumber}), (GridCell{4, kColumnDeviceNumber}));
  EXPECT_EQ(CellToEdit({4, kColumnMask}), (GridCell{4, kColumnMask}));
  EXPECT_FALSE(IsEditableCell({4, kColumnRowNumber}));
  EXPECT_FALSE(IsEditableCell({-1, kColumnName}));  // below the last row
  EXPECT_TRUE(IsEditableCell({0, kColumnDeviceNumber}));
  EXPECT_FALSE(IsSortableColumn(kColumnRowNumber));
  // The column count is one past the last index, so the upper bound is exclusive.
  EXPECT_FALSE(IsSortableColumn(kDeviceColumnCount));
  EXPECT_TRUE(IsSortableColumn(kColumnGateway));
}

TEST(GridEditingTest, PasteLandsAtTheCurrentCellOrAfterTheLastRow) {
  // The origin keeps the 序号 column it was given, while the cell made current moves on to 编号, where
  // editing is possible.
  const PasteSpot at = PasteSpotAt({1, kColumnRowNumber}, 3);
  EXPECT_EQ(at.origin, (GridCell{1, kColumnRowNumber}));
  EXPECT_EQ(at.current, (GridCell{1, kColumnDeviceNumber}));
  // A default GridCell means no current cell. The origin is then row 3, one past the last of three
  // rows, so the paste adds rows instead of overwriting any.
  const PasteSpot none = PasteSpotAt({}, 3);
  EXPECT_EQ(none.origin, (GridCell{3, kColumnDeviceNumber}));
  // Two lines from row 3 fill rows 3 and 4. Five lines from row 1 would end at row 5, but a count
  // of 3 caps that at row 2.
  EXPECT_EQ(LastPastedRow(none.origin, 2, 5), 4);
  EXPECT_EQ(LastPastedRow({1, kColumnName}, 5, 3), 2);  // only as far as the table goes
  EXPECT_EQ(PastedStatus(2, 0), u"已粘贴 2 行");
  EXPECT_EQ(PastedStatus(2, 3), u"已粘贴 2 行；表格只有五列数据（编号至gateway），超出的 3 列未粘贴");
}

TEST(GridEditingTest, CopyTakesTheSelectedRowsElseTheCurrentCell) {
  DeviceTable table;
  for (int r = 0; r < 3; ++r)
    table.SetCellText(InsertPlaceholderRow(table), kColumnName, u"dev" + FromUtf8(std::to_string(r)));
  const TextBlock rows = CopiedBlock(table, {0, 2}, {1, kColumnName});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], CopyRows(table, {2})[0]);
  EXPECT_EQ(CopiedBlock(table, {}, {1, kColumnName}), (TextBlock{{u"dev1"}}));
  EXPECT_TRUE(CopiedBlock(table, {}, {}).empty());
}

// Rows 0 and 4 both hold "lobby" in different case, which gives the wrap-round cases two matches.
// No cell ahead of row 3 may hold a 4, or the search for 序号 4 would stop early.
DeviceTable FindTable() {
  DeviceTable table;
  const char16_t* names[] = {u"Lobby", u"10.0.0.1", u"ЛИФТ", u"ＡＢＣ室", u"lobby east"};
  for (const char16_t* name : names) {
    const int r = InsertPlaceholderRow(table);
    table.SetCellText(r, kColumnName, name);
  }
  return table;
}

TEST(GridEditingTest, FindStartsAfterTheCurrentCellAndWrapsRound) {
  const DeviceTable table = FindTable();
  struct Case {
    const char* name;
    std::u16string text;
    GridCell current;
    bool found;
    GridCell at;
  } const cases[] = {
      {"from the top without a current cell", u"lobby", {}, true, {0, kColumnName}},
      {"the next match, not the current one", u"lobby", {0, kColumnName}, true, {4, kColumnName}},
      {"wraps round to the first", u"lobby", {4, kColumnName}, true, {0, kColumnName}},
      {"the only match is found again from itself", u"10.0.0", {1, kColumnName}, true, {1, kColumnName}},
      {"序号 is searched too", u"4", {}, true, {3, kColumnRowNumber}},
      {"Cyrillic letters without case", u"лифт", {}, true, {2, kColumnName}},
      {"full-width letters without case", u"ａｂｃ", {}, true, {3, kColumnName}},
      {"nothing", u"missing", {2, kColumnIp}, false, {}},
  };
  for (const Case& c : cases) {
    // The search begins one cell past the current one and reaches that cell last. From row 4's
    // name it runs off the end and finds row 0; from row 1's name it comes back to row 1.
    const FindHit hit = FindNext(table, c.text, c.current);
    EXPECT_EQ(hit.found, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(hit.cell, c.at) << c.name;
    }
  }
  // Latin "lift" must not match Cyrillic ЛИФТ: folding case does not join alphabets.
  EXPECT_EQ(FindNext(table, u"lift", {}).status, u"未找到“lift”");
  EXPECT_EQ(FindNext(table, u"east", {}).status, u"找到：第 5 行，名称 列");
  // Nothing to search: no word on the status line.
  EXPECT_TRUE(FindNext(table, u"", {}).status.empty());
  EXPECT_TRUE(FindNext(DeviceTable(), u"a", {}).status.empty());
}

TEST(GridEditingTest, CaseIsIgnoredOnlyForLetters) {
  EXPECT_TRUE(ContainsIgnoringCase(u"Größe ÄRGER", u"äRger"));
  // Ł and ł are neighbours (U+0141, U+0142), unlike Ó and ó, which lie 0x20 apart, so one fixed
  // offset cannot fold both.
  EXPECT_TRUE(ContainsIgnoringCase(u"ŁÓDŹ", u"łódź"));
  EXPECT_TRUE(ContainsIgnoringCase(u"ΣΩ", u"σω"));
  // × is U+00D7 and ÷ is U+00F7, 0x20 apart just like the letters around them. Folding that whole
  // range blindly would make them equal; [ and { are the same trap in ASCII.
  EXPECT_FALSE(ContainsIgnoringCase(u"×", u"÷"));  // signs beside the Latin-1 letters
  EXPECT_FALSE(ContainsIgnoringCase(u"[", u"{"));
  EXPECT_FALSE(ContainsIgnoringCase(u"ab", u"abc"));
  EXPECT_TRUE(ContainsIgnoringCase(u"楼栋一", u"栋"));
}

// A stray click must not take rows away: 取消 is the default, and a box
// closed without a choice deletes nothing.
TEST(GridEditingTest, DeletingRowsAsksNamingHowManyWithCancelAsDefault) {
  ScriptedAsker asker;
  // One answer serves two calls: the first takes it, the second finds the list empty and gets the
  // escape index, which must count as no.
  asker.answers = {0};  // 删除
  EXPECT_TRUE(ConfirmDeleteRows(asker, 3));
  EXPECT_FALSE(ConfirmDeleteRows(asker, 3));  // closed
  asker.answers = {1};
  EXPECT_FALSE(ConfirmDeleteRows(asker, 1));
  EXPECT_EQ(asker.asked[0], u"删除选中的 3 行？");
  EXPECT_EQ(asker.choices[0], (std::vector<std::u16string>{u"删除", u"取消"}));
  EXPECT_EQ(asker.defaults[0], 1);
}

}  // namespace
}  // namespace tabrix
