// The table reading of device lists: a .csv as rows of UTF-8 cells (RFC 4180
// quoting, optional byte-order mark, no header), and the same interface for
// the workbook formats. A stand-in until the neutral workbook library
// (common/workbook) reads every format for both programs; then this file
// goes and device_list.cpp calls that library instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace moravel::batch {

using CellRows = std::vector<std::vector<std::string>>;

// Rows of cells, row i of the result being row i + 1 of the file. False with
// "row N: reason" in error for text that is not UTF-8, holds NUL or leaves a
// quote open.
bool ParseCsvCells(std::string_view bytes, CellRows& rows, std::string& error);

// The rows of the first sheet of an .xlsx or .xls file. False with the reason.
bool ReadWorkbookCells(const std::string& path, CellRows& rows, std::string& error);

}  // namespace moravel::batch
