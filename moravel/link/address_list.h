// The address forms a technician types or keeps in a text list: one address
// "A.B.C.D", a range "A.B.C.D-A.B.C.E" or "A.B.C.D-E" (last octet), or a
// subnet "A.B.C.D/NN" (its hosts, without the network and broadcast
// addresses; a /32 is its one address, a /31 its two). Values are host-order
// address values (first octet most significant). Pure functions.
//
// An address is what it looks like: exactly four decimal numbers 0-255
// separated by dots, without leading zeros, signs or spaces. The classic
// inet_addr reading is refused on purpose: it takes "192.168.1.051" as
// 192.168.1.41 (octal) and "127.1" as 127.0.0.1, so a job typed for one
// device would reach another one, or none. Every address Moravel takes (the
// IP box, list rows, ranges, subnets, scan, the device link) is read here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/inet_address.h"

namespace moravel {

// No list expands to more addresses than this; a larger range or subnet is
// refused rather than allocated (a /8 would be 16 million devices).
inline constexpr std::size_t kMaxListedAddresses = 1u << 20;

struct ListedAddress {
  std::uint32_t address;  // host order
  int line;               // 1-based line of the text it came from
};

// One dotted address by the rule above; false when `text` is not one.
bool ParseDottedAddress(std::string_view text, std::uint32_t& address);
// The same; on refusal `reason` says what is wrong ("leading zero in 051",
// "999 is above 255", "not four numbers separated by dots", ...).
bool ParseDottedAddress(std::string_view text, std::uint32_t& address, std::string& reason);
using common::FormatDottedAddress;

// `text` for a message: control characters shown as escapes ("\n", "\t",
// "\x00"), so a NUL or a line break in a list neither cuts the message
// off nor forges a line of its own. Other bytes are kept as they are.
std::string VisibleText(std::string_view text);

// Appends the addresses of one entry (white space around it ignored).
// False with a reason in error ("not an address (leading zero in 051)",
// "range ends before it starts", ...) when the entry is not one of the forms.
bool ExpandAddressEntry(std::string_view entry, std::vector<std::uint32_t>& out, std::string& error);

// A text list: one entry a line, or several separated by commas; '#' starts
// a comment; empty lines are skipped. On failure error reads
// "line N: <entry>: <reason>", the entry shown by VisibleText. Duplicates
// are kept (the caller decides).
bool ParseAddressList(std::string_view text, std::vector<ListedAddress>& out, std::string& error);

}  // namespace moravel
