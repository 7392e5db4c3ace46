// The address forms a technician types or keeps in a text list: one address
// "A.B.C.D", a range "A.B.C.D-A.B.C.E" or "A.B.C.D-E" (last octet), or a
// subnet "A.B.C.D/NN" (its hosts, without the network and broadcast
// addresses; a /32 is its one address, a /31 its two). Addresses follow the
// inet_addr rules, so "192.168.1.010" is 192.168.1.8. Values are host-order
// address values (first octet most significant). Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moravel {

// No list expands to more addresses than this; a larger range or subnet is
// refused rather than allocated (a /8 would be 16 million devices).
inline constexpr std::size_t kMaxListedAddresses = 1u << 20;

struct ListedAddress {
  std::uint32_t address;  // host order
  int line;               // 1-based line of the text it came from
};

// One dotted address with the inet_addr rules; false when it does not parse.
bool ParseDottedAddress(std::string_view text, std::uint32_t& address);
std::string FormatDottedAddress(std::uint32_t address);

// Appends the addresses of one entry (white space around it ignored).
// False with a reason in error ("not an address", "range ends before it
// starts", ...) when the entry is not one of the forms.
bool ExpandAddressEntry(std::string_view entry, std::vector<std::uint32_t>& out, std::string& error);

// A text list: one entry a line, or several separated by commas; '#' starts
// a comment; empty lines are skipped. On failure error reads
// "line N: <entry>: <reason>". Duplicates are kept (the caller decides).
bool ParseAddressList(std::string_view text, std::vector<ListedAddress>& out, std::string& error);

}  // namespace moravel
