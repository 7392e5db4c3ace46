// Tables in CSV files: UTF-8 with an optional byte-order mark, RFC 4180
// quoting (fields in double quotes may hold commas, line breaks and doubled
// quotes; a quote inside an unquoted field is refused), records ending in
// CR LF or LF, no header row. A record of only its line end is a blank row:
// counted in row numbers, not handed back. Text that is not a text table —
// invalid UTF-8 or a NUL character — is refused with its line, and so is a
// field over a cell's limit or a table over its limit (table_limits.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/workbook/table_limits.h"
#include "common/workbook/table_rows.h"

namespace workbook {

// Largest file accepted, checked before anything is allocated for it.
inline constexpr std::size_t kMaxCsvBytes = 256u << 20;

// Parses bytes into table (every field of every record that holds text). On a
// fault gives false, leaves table unchanged and sets error to the reason with
// its line number, e.g. "line 3: quoted field has no closing quote".
bool ParseCsv(std::string_view bytes, TableRows& table, std::string& error, const TableLimits& limits = {});

// Reads the file at path with ParseCsv. On a fault the error names the file:
// "<path>: <reason>".
bool ReadCsvFile(const std::string& path, TableRows& table, std::string& error, const TableLimits& limits = {});

}  // namespace workbook
