/*
 * Converts between UTF-16 and UTF-8 by forwarding to the platform codec; the strict form validates
 * first and gives nullopt for malformed bytes.
 */
#include "moravel/link/utf8_text.h"

#include "common/platform/utf8_text.h"

namespace moravel {

std::string ToUtf8(std::u16string_view text) { return common::Utf16ToUtf8(text); }

std::u16string FromUtf8(std::string_view text) { return common::Utf8ToUtf16(text); }

std::optional<std::u16string> FromUtf8Strict(std::string_view text) {
  if (common::FindInvalidUtf8(text) != std::string_view::npos) return std::nullopt;
  return common::Utf8ToUtf16(text);
}

}  // namespace moravel
