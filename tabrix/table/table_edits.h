// Edits of the device table that the grid offers beyond the specified
// commands, kept free of any window: a block pasted from a spreadsheet
// program, the selection copied for one, and sorting by a column. Each works
// on a table value, so the caller can keep the table before it for undo.
// Every edit keeps the row-number invariant of device_table.h.
#pragma once

#include <string>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

using TextBlock = std::vector<std::vector<std::u16string>>;

// Text as Excel and LibreOffice put a block of cells on the clipboard: rows
// ending in CR LF or LF (the last one may lack it), cells separated by TAB, a
// cell holding a TAB, line break or quote written in double quotes with inner
// quotes doubled.
TextBlock ParseTabText(std::u16string_view text);
// The reverse, for pasting back into those programs; rows end in CR LF.
std::u16string FormatTabText(const TextBlock& block);

// Writes `block` with its top-left cell at (row, column); the row-number
// column takes nothing, so column 0 is taken as 1. Rows are appended (numbered
// as 插入一行 numbers them, data cells empty) as the block needs. Gives how
// many columns of the block lay beyond gateway and were left out.
int PasteBlock(DeviceTable& table, int row, int column, const TextBlock& block);

// The data cells (编号..gateway) of the given rows, top to bottom.
TextBlock CopyRows(const DeviceTable& table, const std::vector<int>& rows);

// Orders the rows by the text of `column` (an IP, mask or gateway column by
// address value where both cells are dotted addresses), keeping the order of
// equal cells, then renumbers the rows.
void SortRows(DeviceTable& table, int column, bool ascending);

}  // namespace tabrix
