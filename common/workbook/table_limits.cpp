/*
 * Builds the messages for exceeded limits and measures text in the other encoding's units without
 * converting it, so sizes can be checked before anything is copied.
 */
#include "common/workbook/table_limits.h"

namespace workbook {

std::string CellTooLongText() { return "单元格内容超过 " + std::to_string(kMaxCellChars) + " 个字符"; }

std::string TableTooLargeText(const TableLimits& limits) {
  const std::size_t limit = limits.maxTableTextBytes;
  // Whole multiples of 1 MB are shown in MB, others in bytes: 1500 gives "1500 字节".
  const std::string amount = limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " 字节";
  return "表格过大（单元格文字合计超过 " + amount + "）";
}

std::size_t Utf8Size(std::u16string_view text) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      bytes += 4;
      // Skips the low surrogate, already counted in the pair's four bytes.
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

std::size_t Utf16Size(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte or ASCII
    // F0 9F 98 80 counts twice at F0 and not at its three continuation bytes, giving 2.
    if (byte >= 0xF0) ++units;           // a four-byte sequence is a surrogate pair
  }
  return units;
}

}  // namespace workbook
