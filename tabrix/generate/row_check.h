// The row check: the only gate between what the user typed or imported and
// the document writer. Reads cells, changes nothing, knows no window.
#pragma once

#include <string_view>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

enum class RowCheckResult {
  kPass,
  kDeviceNumberLength,     // 编号 is not 10 characters long
  kDeviceNumberNotDigits,  // 编号 holds a character other than ASCII 0-9
  kDeviceNumberFirstDigit, // 编号 does not start with 1 to 6
  kAddressMalformed,       // IP, mask or gateway is not a valid address text
  kNameTooLong,            // 名称 longer than kMaxDeviceNameLength
  kDeviceNumberConflict,   // an earlier row has the same 编号 text
  kAddressConflict,        // an earlier row has the same IP text
  kNameCharacters,         // 名称 holds a character that would break the document
  kRowOutsideTable,
};

inline constexpr std::size_t kDeviceNumberLength = 10;
inline constexpr std::size_t kMaxDeviceNameLength = 16;

struct RowCheck {
  RowCheckResult result = RowCheckResult::kPass;
  // For the two conflicts: the 1-based number of the uppermost earlier row
  // that clashes; 0 otherwise.
  int earlierRow = 0;
};

// Checks row `row` (0-based) against its own rules, then against every
// earlier row: for each earlier row from the top, the device number is
// compared before the IP. Texts are compared whole; nothing is trimmed.
// Last of all, the name must not hold a character that would end or split
// the document's NAME element (see NameBreaksDocument).
// Costs time linear in `row`.
RowCheck CheckRow(const DeviceTable& table, int row);

// The writer escapes nothing and the engine searches tags, so a name holding
// '<' or '>' could close the document early, and a control character below
// U+0020 (NUL, line breaks and tabs included) would end or split a line of
// it. '&' is harmless: the engine reads it as it stands.
bool NameBreaksDocument(std::u16string_view name);

struct TableCheck {
  int row = -1;  // 0-based index of the first faulty row; -1 when all pass
  RowCheck check;
};

// Runs CheckRow on every row from the top and stops at the first fault, with
// exactly CheckRow's result for it, in time linear in the number of rows
// (earlier texts are looked up by hash instead of rescanned).
TableCheck CheckTable(const DeviceTable& table);

// CheckRow's result for every row, in time linear in the number of rows, for
// showing every fault at once: a row is compared with every earlier row,
// faulty ones included, as CheckRow does.
std::vector<RowCheck> CheckEveryRow(const DeviceTable& table);

}  // namespace tabrix
