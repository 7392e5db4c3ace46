// How the stand-in device writes device texts and numbers into its request
// log. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moravel::devsim {

// A device text as UTF-8 with control characters escaped ("\x0a"), so a
// hostile path or number cannot forge a log line.
std::string Printable(std::u16string_view text);
// "0xA100A".
std::string Hex(uint32_t value);

}  // namespace moravel::devsim
