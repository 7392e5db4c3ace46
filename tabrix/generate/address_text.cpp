#include "tabrix/generate/address_text.h"

#include <array>

#include "common/platform/inet_address.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

std::optional<std::uint32_t> ParseAddressText(std::u16string_view text) {
  if (text.size() > kMaxAddressTextLength) return std::nullopt;
  std::array<char, kMaxAddressTextLength + 1> narrow{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A NUL would end the C string early and let trailing text through.
    if (text[i] == 0 || text[i] > 0x7F) return std::nullopt;
    narrow[i] = static_cast<char>(text[i]);
  }
  // 255.255.255.255 is refused: it was inet_addr's failure value, and the
  // row check's verdicts must not change.
  const auto address = common::ParseInetAddress(narrow.data());
  if (!address || *address == 0xFFFFFFFFu) return std::nullopt;
  return address;
}

std::uint32_t AddressValueOf(std::u16string_view text) {
  return ParseAddressText(text).value_or(0xFFFFFFFFu);
}

std::u16string AddressText(std::uint32_t value) { return FromUtf8(common::FormatDottedAddress(value)); }

}  // namespace tabrix
