// The grid's editing rules, as spreadsheet programs have them: which cell the
// in-place editor may open on, where Enter, Tab and F2 take it, where a paste
// lands, which columns sort, how find walks the cells, and the status line's
// words after each command. The window moves its cursor and editor where
// these say; every front end then edits alike.
#pragma once

#include <string>

#include "tabrix/presenter/question_asker.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/table_edits.h"

namespace tabrix {

struct GridCell {
  int row = -1;
  int column = -1;
  bool Valid() const { return row >= 0 && column >= 0; }
  friend bool operator==(const GridCell&, const GridCell&) = default;
};

// The row number is the row's position: never edited in place.
bool IsEditableCell(GridCell cell);

// Enter: the cell one row down, the last row staying where it is; invalid
// in an empty table.
GridCell CellBelow(GridCell from, int rowCount);

// Tab (Shift+Tab: `backwards`) from the edited cell: the next (previous)
// data cell, across row ends. Past the table's first or last data cell there
// is none: `edit` is false and `cell` is where the editing ends.
struct TabStep {
  GridCell cell;
  bool edit = true;
};
TabStep CellAfterTab(GridCell from, bool backwards, int rowCount);

// F2 on the current cell: on 序号 it edits the row's 编号.
GridCell CellToEdit(GridCell current);

// Where a paste starts: at the current cell, or after the last row with
// none. `current` afterwards never stays on 序号.
struct PasteSpot {
  GridCell origin;
  GridCell current;
};
PasteSpot PasteSpotAt(GridCell current, int rowCount);
// The last row a paste of `blockRows` rows from `origin` filled.
int LastPastedRow(GridCell origin, int blockRows, int rowCountAfter);

// 复制: the selected rows whole (ascending), else the current cell's text;
// empty with neither.
TextBlock CopiedBlock(const DeviceTable& table, const std::vector<int>& selectedRows, GridCell current);

bool IsSortableColumn(int column);

// 查找: the next cell after `current` (row by row, every column, wrapping
// round; from the top without a current cell) whose text holds `text`,
// letters compared without regard to case.
struct FindHit {
  bool found = false;
  GridCell cell;
  std::u16string status;  // empty when there was nothing to search
};
FindHit FindNext(const DeviceTable& table, const std::u16string& text, GridCell current);
// `text` holds `part`, letters compared without regard to case (Latin,
// Greek, Cyrillic and full-width letters; others as they are).
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part);

// The status line's words after a command.
std::u16string UndoneStatus(const std::u16string& label);
std::u16string RedoneStatus(const std::u16string& label);
std::u16string CopiedStatus(int rows);
std::u16string PastedStatus(int rows, int columnsLeftOut);
std::u16string SortedStatus(const DeviceTable& table, int column, bool ascending);
// 删除选中项 asks first, naming how many rows, with 取消 as the default: a
// stray click must not take rows away. True: delete.
bool ConfirmDeleteRows(QuestionAsker& asker, int rows);

}  // namespace tabrix
