#include "tabrix/presenter/grid_keys.h"

#include "tabrix/table/device_table.h"

namespace tabrix {

bool TypingStartsEdit(int column, std::u16string_view typed, bool commandModifier) {
  if (column <= kColumnRowNumber || column >= kDeviceColumnCount) return false;
  if (typed.empty() || commandModifier) return false;
  for (char16_t c : typed) {
    // C0 controls and DEL: what Tab, Enter, Esc, Backspace and Delete send.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

HeightShare ShareOfExtraHeight(int problemEntries) {
  if (problemEntries <= 0) return {1, 0};
  return {4, 1};
}

}  // namespace tabrix
