// UTF-8 <-> UTF-16, the one codec of both programs and its one name: files,
// file names and the console speak UTF-8, the cores keep text as UTF-16
// (std::u16string). Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Invalid UTF-16 (a lone surrogate) becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Invalid UTF-8 bytes become U+FFFD each.
std::u16string FromUtf8(std::string_view text);
// Like FromUtf8, but nothing when the bytes are not well-formed UTF-8.
std::optional<std::u16string> FromUtf8Strict(std::string_view text);
// Appends the UTF-8 form of text to out (same rules as ToUtf8).
void AppendUtf8(std::string& out, std::u16string_view text);
// Offset of the first byte that is not well-formed UTF-8 (overlong forms and
// surrogates included), or npos.
std::size_t FindInvalidUtf8(std::string_view text);

}  // namespace common
