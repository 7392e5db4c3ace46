// IPv4 addresses written as text, read the way the classic BSD inet_aton
// (and glibc's inet_addr) reads them, on every platform alike: Windows'
// inet_addr accepts other forms, and the tables' results must not depend on
// where the engine runs.
//
// Accepted: one to four parts separated by dots ("a.b.c.d", "a.b.c" with c
// as 16 bits, "a.b" with b as 24 bits, "a" as 32 bits); each part decimal,
// octal with a leading 0, or hexadecimal with 0x; the text ends at its NUL
// or at the first white space after the last part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace common {

// The address in host byte order, or nullopt when text is not one.
// text: NUL-terminated.
std::optional<std::uint32_t> ParseInetAddress(const char* text);

// The address (host byte order) as four decimal numbers, first octet
// first, without leading zeros: "192.168.1.10". The one way both programs
// write an address.
std::string FormatDottedAddress(std::uint32_t address);

}  // namespace common
