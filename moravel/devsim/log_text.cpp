/*
 * Formats device texts and 32-bit values for log lines; both functions return a new string.
 */
#include "moravel/devsim/log_text.h"

#include <cstdio>

#include "moravel/link/utf8_text.h"

namespace moravel::devsim {

std::string Printable(std::u16string_view text) {
  std::string out;
  for (char ch : ToUtf8(text)) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and multibyte characters
    // would be escaped.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace moravel::devsim
