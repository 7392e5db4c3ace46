#include "tabrix/table/text_codec.h"

#include "common/workbook/utf.h"

namespace tabrix {

std::string ToUtf8(std::u16string_view text) { return workbook::Utf16ToUtf8(text); }

std::u16string FromUtf8(std::string_view text) { return workbook::Utf8ToUtf16(text); }

std::u16string DecimalText(long long value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

}  // namespace tabrix
