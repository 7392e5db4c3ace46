// The row check: the only gate between what the user typed or imported and
// the document writer. Reads cells, changes nothing, knows no window.
#pragma once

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
// Costs time linear in `row`.
RowCheck CheckRow(const DeviceTable& table, int row);

struct TableCheck {
  int row = -1;  // 0-based index of the first faulty row; -1 when all pass
  RowCheck check;
};

// Runs CheckRow on every row from the top and stops at the first fault, with
// exactly CheckRow's result for it, in time linear in the number of rows
// (earlier texts are looked up by hash instead of rescanned).
TableCheck CheckTable(const DeviceTable& table);

}  // namespace tabrix
