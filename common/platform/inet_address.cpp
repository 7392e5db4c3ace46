/*
 * Reads an address in one pass: ReadPart moves the caller's text pointer past each number, and
 * ParseInetAddress stores the parts that a dot follows but keeps the last one apart, because its
 * allowed width depends on how many came before.
 */
#include "common/platform/inet_address.h"

namespace common {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c, int base) {
  // 99 is above every base used, so a non-digit gives -1, as does an 8 in octal.
  int value = 99;
  if (IsDigit(c)) value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// One part as strtoul(text, &end, 0) reads it, text starting with a digit.
// False when it exceeds 32 bits.
bool ReadPart(const char*& text, std::uint32_t& value) {
  int base = 10;
  if (text[0] == '0') {
    base = 8;
    // "0x" without a hex digit after it is the number 0 followed by "x".
    if ((text[1] == 'x' || text[1] == 'X') && DigitValue(text[2], 16) >= 0) {
      base = 16;
      text += 2;
    }
  }
  std::uint64_t total = 0;
  for (int digit; (digit = DigitValue(*text, base)) >= 0; ++text) {
    total = total * base + digit;
    // Tested after each digit, so the 64-bit total cannot wrap however long the number is.
    if (total > 0xFFFFFFFFu) return false;
  }
  value = static_cast<std::uint32_t>(total);
  return true;
}

}  // namespace

std::optional<std::uint32_t> ParseInetAddress(const char* text) {
  static constexpr std::uint32_t kLastPartLimit[4] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
  std::uint32_t parts[3] = {};
  int count = 0;
  std::uint32_t last = 0;
  for (;;) {
    if (!IsDigit(*text) || !ReadPart(text, last)) return std::nullopt;
    if (*text != '.') break;
    // A dot after the fourth part stops here, before parts[3] would be written.
    if (count > 2 || last > 0xFF) return std::nullopt;
    parts[count++] = last;
    ++text;
  }
  if (*text != '\0' && !IsSpace(*text)) return std::nullopt;
  if (last > kLastPartLimit[count]) return std::nullopt;
  std::uint32_t value = last;
  // For 10.1.2, count is 2: 10 goes to bits 24-31, 1 to bits 16-23, and 2 may fill the low 16.
  for (int i = 0; i < count; ++i) value |= parts[i] << (24 - 8 * i);
  return value;
}

std::string FormatDottedAddress(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) text.push_back('.');
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}

}  // namespace common
