// The batch report as an .xlsx workbook: one sheet, the report's header and
// rows, text cells as inline strings (so no shared-string table), the
// numbers of the row, attempts and seconds columns as numbers.
#pragma once

#include <string>
#include <vector>

namespace moravel::batch {

// One row of cells; a cell marked numeric is written as a number.
struct SheetCell {
  std::string text;  // UTF-8
  bool numeric = false;
};
using SheetRows = std::vector<std::vector<SheetCell>>;

// The bytes of an .xlsx package holding `rows` on one sheet named `sheet`.
// False with the reason when the package cannot be built.
bool BuildXlsx(const SheetRows& rows, const std::string& sheet, std::string& bytes,
               std::string& error);

}  // namespace moravel::batch
