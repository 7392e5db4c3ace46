/*
 * Pure text conversions that the workflows use before an address or number goes any further.
 * CheckIpText decides whether an address is acceptable and ToAddressText then narrows it, so the
 * check belongs first; ParseDecimalLong leaves range checks to its caller.
 */
#include "moravel/app/workflows/input_checks.h"

#include <climits>
#include <cstdint>

#include "moravel/link/address_list.h"

namespace moravel {

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Covers the blank and the five controls from tab to carriage return; a full-width space is not
// skipped, so a number behind one parses as 0.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

bool CheckIpText(const std::u16string& text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) return false;  // full-width digits and the like are not read as digits
    narrow.push_back(static_cast<char>(c));
  }
  std::uint32_t address = 0;
  return ParseDottedAddress(narrow, address);
}

std::string ToAddressText(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

bool DeviceNumberStartsWithOne(const std::u16string& text) {
  return !text.empty() && text.front() == u'1';
}

long ParseDecimalLong(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stopping here keeps the next multiplication far from overflowing: "9999999999" becomes
    // 2147483648 and returns INT_MAX, while with a minus sign it returns INT_MIN.
    if (value > INT_MAX) {
      value = static_cast<long long>(INT_MAX) + 1;  // saturate; stays out of range
      break;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<long>(value);
}

}  // namespace moravel
