// UTF-16 <-> UTF-8 at Moravel's edges: file names handed to the file system,
// log lines and text printed on the console. The cores keep std::u16string throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace moravel {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);
// Like FromUtf8, but nothing when the bytes are not well-formed UTF-8.
std::optional<std::u16string> FromUtf8Strict(std::string_view text);

}  // namespace moravel
