// Conversions at the edges of Tabrix: the cores keep text as UTF-16
// (std::u16string); files and consoles speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tabrix {

// Invalid UTF-16 (a lone surrogate) becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Invalid UTF-8 bytes become U+FFFD each.
std::u16string FromUtf8(std::string_view text);
// ASCII decimal text of a number, as UTF-16.
std::u16string DecimalText(long long value);

}  // namespace tabrix
