#include "tabrix/generate/address_text.h"

#include <arpa/inet.h>

#include <array>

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
  const in_addr_t network = inet_addr(narrow.data());
  if (network == INADDR_NONE) return std::nullopt;
  return ntohl(network);
}

std::uint32_t AddressValueOf(std::u16string_view text) {
  return ParseAddressText(text).value_or(0xFFFFFFFFu);
}

std::u16string AddressText(std::uint32_t value) {
  std::u16string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) text.push_back(u'.');
    text += DecimalText((value >> shift) & 0xFF);
  }
  return text;
}

}  // namespace tabrix
