/*
 * Computes cell moves, paste positions, copied text, search hits and status wording for the grid.
 * The functions keep no state: the caller passes in the current cell and row count and applies the
 * cell that comes back. A default GridCell, with row and column -1, stands for no cell, so callers
 * check Valid() before using one.
 */
#include "tabrix/presenter/grid_editing.h"

#include <algorithm>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

std::u16string Decimal(int value) { return FromUtf8(std::to_string(value)); }

// Folds one UTF-16 unit at a time, which keeps text lengths equal and lets ContainsIgnoringCase
// compare by index.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals, not ×
  if (c >= 0x100 && c <= 0x137) return c | 1;  // Latin Extended-A: capital even, small odd
  // Here capitals are odd and small letters even, so adding the low bit moves only capitals: 0x139
  // becomes 0x13A, and 0x13A stays.
  if (c >= 0x139 && c <= 0x148) return c + (c & 1);
  if (c >= 0x14A && c <= 0x177) return c | 1;
  // The small form of this capital lies back in Latin-1, so no offset rule of its neighbours fits.
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return c + (c & 1);
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 80;  // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
  return c;
}

}  // namespace

bool IsEditableCell(GridCell cell) { return cell.row >= 0 && cell.column > kColumnRowNumber; }

GridCell CellBelow(GridCell from, int rowCount) {
  // An empty table gives -1 here whatever the starting row, which becomes the invalid cell below.
  const int next = std::min(from.row + 1, rowCount - 1);
  if (next < 0) return {};
  return {next, from.column};
}

TabStep CellAfterTab(GridCell from, bool backwards, int rowCount) {
  GridCell next{from.row, from.column + (backwards ? -1 : 1)};
  if (next.column >= kDeviceColumnCount) {
    next.column = kColumnDeviceNumber;
    ++next.row;
  } else if (next.column <= kColumnRowNumber) {
    next.column = kDeviceColumnCount - 1;
    --next.row;
  }
  // Leaving the table returns the starting cell rather than the wrapped one, so the cursor stays
  // on a cell that exists.
  if (next.row < 0 || next.row >= rowCount) return {from, false};
  return {next, true};
}

GridCell CellToEdit(GridCell current) {
  if (current.column == kColumnRowNumber) current.column = kColumnDeviceNumber;
  return current;
}

PasteSpot PasteSpotAt(GridCell current, int rowCount) {
  PasteSpot spot;
  // Without a current cell the origin row is rowCount, one past the last row. An origin on the row
  // number column is kept as it is; only the cursor position is moved off it.
  spot.origin = current.Valid() ? current : GridCell{rowCount, kColumnDeviceNumber};
  spot.current = {spot.origin.row, std::max(spot.origin.column, static_cast<int>(kColumnDeviceNumber))};
  return spot;
}

int LastPastedRow(GridCell origin, int blockRows, int rowCountAfter) {
  // The row count after the paste caps the result: 4 rows pasted at row 3 of a table that ends
  // with 5 rows give min(7, 5) - 1 = 4.
  return std::min(origin.row + blockRows, rowCountAfter) - 1;
}

TextBlock CopiedBlock(const DeviceTable& table, const std::vector<int>& selectedRows, GridCell current) {
  if (!selectedRows.empty()) return CopyRows(table, selectedRows);
  if (current.Valid()) return {{std::u16string(table.CellText(current.row, current.column))}};
  return {};
}

bool IsSortableColumn(int column) { return column > kColumnRowNumber && column < kDeviceColumnCount; }

bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  // Adding to start instead of subtracting sizes avoids unsigned wraparound. An empty part matches
  // at once, even in empty text.
  for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < part.size() && FoldCase(text[start + i]) == FoldCase(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

FindHit FindNext(const DeviceTable& table, const std::u16string& text, GridCell current) {
  FindHit hit;
  if (text.empty() || table.RowCount() == 0) return hit;
  const int columns = kDeviceColumnCount;
  const int total = table.RowCount() * columns;
  // Cells are numbered row by row; -1 makes the first step land on cell 0.
  const int start = current.Valid() ? current.row * columns + current.column : -1;
  // Running through step total visits the current cell last, so a sole match there is still found.
  // With 12 cells and start 11, step 1 gives position 0 and step 12 gives 11 again.
  for (int step = 1; step <= total; ++step) {
    const int position = (start + step + total) % total;
    const GridCell cell{position / columns, position % columns};
    if (!ContainsIgnoringCase(table.CellText(cell.row, cell.column), text)) continue;
    hit.found = true;
    hit.cell = cell;
    hit.status = u"找到：第 " + Decimal(cell.row + 1) + u" 行，" + table.ColumnHeader(cell.column) + u" 列";
    return hit;
  }
  hit.status = u"未找到“" + text + u"”";
  return hit;
}

std::u16string UndoneStatus(const std::u16string& label) { return u"已撤销：" + label; }

std::u16string RedoneStatus(const std::u16string& label) { return u"已重做：" + label; }

std::u16string CopiedStatus(int rows) { return u"已复制 " + Decimal(rows) + u" 行"; }

std::u16string PastedStatus(int rows, int columnsLeftOut) {
  std::u16string note = u"已粘贴 " + Decimal(rows) + u" 行";
  if (columnsLeftOut > 0)
    note += u"；表格只有五列数据（编号至gateway），超出的 " + Decimal(columnsLeftOut) + u" 列未粘贴";
  return note;
}

std::u16string SortedStatus(const DeviceTable& table, int column, bool ascending) {
  return u"已按“" + table.ColumnHeader(column) + u"”" + (ascending ? u"升序" : u"降序") + u"排序，序号已重排";
}

bool ConfirmDeleteRows(QuestionAsker& asker, int rows) {
  // Answer 0 is the first button, 删除; any other answer keeps the rows.
  return asker.Ask(u"删除选中的 " + Decimal(rows) + u" 行？", u"Tabrix", {u"删除", u"取消"}, 1, 1) == 0;
}

}  // namespace tabrix
