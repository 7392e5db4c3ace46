// Dotted IPv4 address texts as the device table holds them, turned into
// address values: unsigned 32-bit numbers whose most significant byte is the
// first octet, so masking, comparison and addition work on them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// Texts longer than this (the length of 255.255.255.255) are never parsed.
inline constexpr std::size_t kMaxAddressTextLength = 15;

// A valid address text: at most 15 characters, all ASCII, accepted by the
// POSIX inet_addr parser (1 to 4 parts, decimal, octal or hex; with fewer
// parts the last fills the low-order bytes, so 10.1 is 10.0.0.1), and not
// the parser's failure value 255.255.255.255. Empty result otherwise.
std::optional<std::uint32_t> ParseAddressText(std::u16string_view text);

// The address value as inet_addr gives it, failure value included: used where
// every text has already passed ParseAddressText.
std::uint32_t AddressValueOf(std::u16string_view text);

// common::FormatDottedAddress, as UTF-16.
std::u16string AddressText(std::uint32_t value);

}  // namespace tabrix
