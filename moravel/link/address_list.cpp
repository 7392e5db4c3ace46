/*
 * Parses text lists of IPv4 addresses into 32-bit values with the first number in the highest
 * byte. ParseAddressList cuts the text into lines and comma-separated entries, and
 * ExpandAddressEntry turns an entry (one address, a range or a prefix block) into a span that
 * AppendSpan writes out. Reasons grow on the way back: NumberFault names the bad number, the entry
 * parser says which part it was in, and the list parser adds the line. Parsing stops at the first
 * fault, leaving the addresses of earlier entries in `out`.
 */
#include "moravel/link/address_list.h"

#include <algorithm>
#include <string>

namespace moravel {

// Makes control bytes printable for messages: byte 0x1b becomes the four characters \x1b. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable. A backslash is not doubled, so the
// result cannot be turned back reliably.
std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte would be negative and pass the `< 0x20` test below; the
    // cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

std::string_view Trim(std::string_view text) {
  // '\r' counts as blank so that CRLF lists work, since ParseAddressList splits at '\n' alone.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A number within an address is written plainly: decimal digits only, no
// leading zero (a lone "0" is zero), at most `limit`. Empty when it is one,
// else what is wrong with it.
std::string NumberFault(std::string_view text, unsigned limit, unsigned& value) {
  if (text.empty()) return "an empty number";
  for (char c : text) {
    if (c < '0' || c > '9') return VisibleText(text) + " is not a decimal number";
  }
  // Refused because some parsers read 010 as octal 8, which would make the address ambiguous.
  if (text.size() > 1 && text.front() == '0') return "leading zero in " + std::string(text);
  // Four digits without a leading zero exceed both limits used here (255 and 32), and stopping now
  // keeps the sum below from overflowing.
  if (text.size() > 3) return std::string(text) + " is above " + std::to_string(limit);
  value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > limit) return std::string(text) + " is above " + std::to_string(limit);
  return {};
}

bool ParseSmallNumber(std::string_view text, unsigned limit, unsigned& value) {
  return NumberFault(text, limit, value).empty();
}

bool AppendSpan(std::uint32_t first, std::uint32_t last, std::vector<std::uint32_t>& out, std::string& error) {
  if (last < first) {
    error = "range ends before it starts";
    return false;
  }
  // Counted in 64 bits: the span from 0 to 0xFFFFFFFF holds 4294967296 addresses, which would wrap
  // to 0 in 32 bits and slip past the cap. The check precedes the loop, so a refused span appends
  // nothing.
  const std::uint64_t count = static_cast<std::uint64_t>(last) - first + 1;
  if (out.size() + count > kMaxListedAddresses) {
    error = "more than " + std::to_string(kMaxListedAddresses) + " addresses";
    return false;
  }
  // The counter is 64 bits wide because a 32-bit one would wrap after 0xFFFFFFFF and the loop
  // would never end.
  for (std::uint64_t a = first; a <= last; ++a) out.push_back(static_cast<std::uint32_t>(a));
  return true;
}

}  // namespace

bool ParseDottedAddress(std::string_view text, std::uint32_t& address, std::string& reason) {
  if (text.empty()) {
    reason = "empty";
    return false;
  }
  // With exactly three dots known, the loop below finds one number per pass, and the fourth pass
  // takes the rest of the text.
  if (std::count(text.begin(), text.end(), '.') != 3) {
    reason = "not four numbers separated by dots";
    return false;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto dot = text.find('.');
    unsigned number = 0;
    if (std::string fault = NumberFault(text.substr(0, dot), 255, number); !fault.empty()) {
      reason = std::move(fault);
      return false;
    }
    value = (value << 8) | number;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  address = value;
  return true;
}

bool ParseDottedAddress(std::string_view text, std::uint32_t& address) {
  std::string reason;
  return ParseDottedAddress(text, address, reason);
}

bool ExpandAddressEntry(std::string_view entry, std::vector<std::uint32_t>& out, std::string& error) {
  entry = Trim(entry);
  std::uint32_t first = 0;
  std::string reason;
  // The slash is looked for before the dash, so an entry with both is read as a prefix block and
  // fails on the part holding the dash.
  if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
    unsigned prefix = 0;
    if (!ParseDottedAddress(Trim(entry.substr(0, slash)), first, reason)) {
      error = "not an address (" + reason + ")";
      return false;
    }
    if (!ParseSmallNumber(Trim(entry.substr(slash + 1)), 32, prefix)) {
      error = "prefix length is not 0 to 32";
      return false;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    const std::uint32_t network = first & mask;
    const std::uint32_t broadcast = network | ~mask;
    // A /31 or /32 keeps its two or one addresses; dropping both ends would leave a span that ends
    // before it starts.
    if (prefix >= 31) return AppendSpan(network, broadcast, out, error);
    return AppendSpan(network + 1, broadcast - 1, out, error);
  }
  if (const auto dash = entry.find('-'); dash != std::string_view::npos) {
    if (!ParseDottedAddress(Trim(entry.substr(0, dash)), first, reason)) {
      error = "not an address (" + reason + ")";
      return false;
    }
    const std::string_view end = Trim(entry.substr(dash + 1));
    std::uint32_t last = 0;
    unsigned octet = 0;
    if (end.find('.') == std::string_view::npos) {
      if (const std::string fault = NumberFault(end, 255, octet); !fault.empty()) {
        error = "range end is not an address or a last octet (" + fault + ")";
        return false;
      }
      last = (first & 0xFFFFFF00u) | octet;
    } else if (!ParseDottedAddress(end, last, reason)) {
      error = "range end is not an address (" + reason + ")";
      return false;
    }
    return AppendSpan(first, last, out, error);
  }
  if (!ParseDottedAddress(entry, first, reason)) {
    error = "not an address (" + reason + ")";
    return false;
  }
  return AppendSpan(first, first, out, error);
}

bool ParseAddressList(std::string_view text, std::vector<ListedAddress>& out, std::string& error) {
  int line = 0;
  std::vector<std::uint32_t> addresses;
  while (!text.empty()) {
    ++line;
    const auto end = text.find('\n');
    std::string_view content = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The comment is cut before the split at commas, so commas inside it make no entries.
    if (const auto hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
    while (!content.empty()) {
      const auto comma = content.find(',');
      const std::string_view entry = Trim(content.substr(0, comma));
      content = comma == std::string_view::npos ? std::string_view() : content.substr(comma + 1);
      // Blank lines and stray or trailing commas are allowed, and the line still counts.
      if (entry.empty()) continue;
      addresses.clear();
      std::string reason;
      if (out.size() >= kMaxListedAddresses) reason = "more than " + std::to_string(kMaxListedAddresses) + " addresses";
      if (!reason.empty() || !ExpandAddressEntry(entry, addresses, reason)) {
        error = "line " + std::to_string(line) + ": " + VisibleText(entry) + ": " + reason;
        return false;
      }
      // `addresses` is emptied for each entry, so AppendSpan's cap covers one entry alone; this
      // check covers the sum.
      if (out.size() + addresses.size() > kMaxListedAddresses) {
        error = "line " + std::to_string(line) + ": " + VisibleText(entry) + ": more than " +
                std::to_string(kMaxListedAddresses) + " addresses";
        return false;
      }
      // Duplicates are kept, each with the line that named it.
      for (std::uint32_t a : addresses) out.push_back({a, line});
    }
  }
  return true;
}

}  // namespace moravel
