/*
 * Widens the ASCII characters of std::to_string into UTF-16 text.
 */
#include "tabrix/table/text_codec.h"

namespace tabrix {

std::u16string DecimalText(long long value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

}  // namespace tabrix
