#include "moravel/link/address_list.h"

#include <string>

#include "moravel/link/platform_socket.h"

namespace moravel {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool ParseSmallNumber(std::string_view text, unsigned limit, unsigned& value) {
  if (text.empty() || text.size() > 3) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= limit;
}

bool AppendSpan(std::uint32_t first, std::uint32_t last, std::vector<std::uint32_t>& out, std::string& error) {
  if (last < first) {
    error = "range ends before it starts";
    return false;
  }
  const std::uint64_t count = static_cast<std::uint64_t>(last) - first + 1;
  if (out.size() + count > kMaxListedAddresses) {
    error = "more than " + std::to_string(kMaxListedAddresses) + " addresses";
    return false;
  }
  for (std::uint64_t a = first; a <= last; ++a) out.push_back(static_cast<std::uint32_t>(a));
  return true;
}

}  // namespace

bool ParseDottedAddress(std::string_view text, std::uint32_t& address) {
  const std::string copy(text);
  if (copy.empty() || copy.find('\0') != std::string::npos) return false;
  const std::uint32_t network = platform::ParseIpv4Address(copy.c_str());
  // inet_addr answers "no address" and 255.255.255.255 alike.
  if (network == platform::kAddressNone && copy != "255.255.255.255") return false;
  const auto* b = reinterpret_cast<const unsigned char*>(&network);
  address = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  return true;
}

std::string FormatDottedAddress(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool ExpandAddressEntry(std::string_view entry, std::vector<std::uint32_t>& out, std::string& error) {
  entry = Trim(entry);
  std::uint32_t first = 0;
  if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
    unsigned prefix = 0;
    if (!ParseDottedAddress(Trim(entry.substr(0, slash)), first)) {
      error = "not an address";
      return false;
    }
    if (!ParseSmallNumber(Trim(entry.substr(slash + 1)), 32, prefix)) {
      error = "prefix length is not 0 to 32";
      return false;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    const std::uint32_t network = first & mask;
    const std::uint32_t broadcast = network | ~mask;
    if (prefix >= 31) return AppendSpan(network, broadcast, out, error);
    return AppendSpan(network + 1, broadcast - 1, out, error);
  }
  if (const auto dash = entry.find('-'); dash != std::string_view::npos) {
    if (!ParseDottedAddress(Trim(entry.substr(0, dash)), first)) {
      error = "not an address";
      return false;
    }
    const std::string_view end = Trim(entry.substr(dash + 1));
    std::uint32_t last = 0;
    unsigned octet = 0;
    if (end.find('.') == std::string_view::npos) {
      if (!ParseSmallNumber(end, 255, octet)) {
        error = "range end is not an address or a last octet";
        return false;
      }
      last = (first & 0xFFFFFF00u) | octet;
    } else if (!ParseDottedAddress(end, last)) {
      error = "range end is not an address";
      return false;
    }
    return AppendSpan(first, last, out, error);
  }
  if (!ParseDottedAddress(entry, first)) {
    error = "not an address";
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
    if (const auto hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
    while (!content.empty()) {
      const auto comma = content.find(',');
      const std::string_view entry = Trim(content.substr(0, comma));
      content = comma == std::string_view::npos ? std::string_view() : content.substr(comma + 1);
      if (entry.empty()) continue;
      addresses.clear();
      std::string reason;
      if (out.size() >= kMaxListedAddresses) reason = "more than " + std::to_string(kMaxListedAddresses) + " addresses";
      if (!reason.empty() || !ExpandAddressEntry(entry, addresses, reason)) {
        error = "line " + std::to_string(line) + ": " + std::string(entry) + ": " + reason;
        return false;
      }
      if (out.size() + addresses.size() > kMaxListedAddresses) {
        error = "line " + std::to_string(line) + ": " + std::string(entry) + ": more than " +
                std::to_string(kMaxListedAddresses) + " addresses";
        return false;
      }
      for (std::uint32_t a : addresses) out.push_back({a, line});
    }
  }
  return true;
}

}  // namespace moravel
