/*
 * Rewrites the text one UTF-16 unit at a time; surrogates fall in none of the escaped ranges, so
 * characters made of two units come through whole.
 */
#include "moravel/presenter/visible_text.h"

namespace moravel {
namespace {

void AppendHex(std::u16string& out, char16_t unit, int digits) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  // Highest digit first: with two digits the shifts are 4 and 0, so 0x1b gives 1b.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xf]);
}

}  // namespace

std::u16string VisibleText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t unit : text) {
    switch (unit) {
      case u'\n': out += u"\\n"; continue;
      case u'\r': out += u"\\r"; continue;
      case u'\t': out += u"\\t"; continue;
      default: break;
    }
    if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f)) {
      out += u"\\x";
      AppendHex(out, unit, 2);
    } else if (unit == 0x2028 || unit == 0x2029) {
      out += u"\\u";
      AppendHex(out, unit, 4);
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace moravel
