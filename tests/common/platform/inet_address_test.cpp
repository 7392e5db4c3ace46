#include "common/platform/inet_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

struct Case {
  const char* text;
  std::optional<std::uint32_t> address;
};

// The forms the tables meet and the ones where readers differ: octal and
// hex parts, short forms, trailing text, limits per part count.
const Case kCases[] = {
    {"192.168.1.10", 0xC0A8010Au},
    {"0.0.0.0", 0u},
    {"255.255.255.255", 0xFFFFFFFFu},
    {"010.0.0.1", 0x08000001u},
    {"0x0A.0X0b.0xff.1", 0x0A0BFF01u},
    {"1.2.3", 0x01020003u},
    {"1.2.65535", 0x0102FFFFu},
    {"1.16777215", 0x01FFFFFFu},
    {"4294967295", 0xFFFFFFFFu},
    {"1.2.3.4 anything", 0x01020304u},
    {"1.2.3.4\tx", 0x01020304u},
    {"1.2.3.4\n", 0x01020304u},
    {"", std::nullopt},
    {" 1.2.3.4", std::nullopt},
    {"1.2.3.4.5", std::nullopt},
    {"1.2.3.", std::nullopt},
    {"1..3.4", std::nullopt},
    {"256.1.1.1", std::nullopt},
    {"1.2.3.256", std::nullopt},
    {"1.2.65536", std::nullopt},
    {"1.16777216", std::nullopt},
    {"4294967296", std::nullopt},
    {"08.1.1.1", std::nullopt},
    {"0x.1.1.1", std::nullopt},
    {"0xg", std::nullopt},
    {"1.2.3.4x", std::nullopt},
    {"+1.2.3.4", std::nullopt},
    {"1.2.3.-4", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    {"1.2.3.4\xA0", std::nullopt},
};

TEST(InetAddressTest, ReadsTheClassicForms) {
  for (const Case& c : kCases) {
    EXPECT_EQ(common::ParseInetAddress(c.text), c.address) << '"' << c.text << '"';
  }
}

// Written first octet first, every octet in decimal without leading zeros
// (a leading zero would read back as octal), and read back as the same value.
TEST(InetAddressTest, DottedTextIsPlainDecimalAndReadsBack) {
  const struct {
    std::uint32_t address;
    const char* text;
  } cases[] = {
      {0u, "0.0.0.0"},
      {0xFFFFFFFFu, "255.255.255.255"},
      {0xC0A8010Au, "192.168.1.10"},
      {0x08000001u, "8.0.0.1"},
      {0x0A000100u, "10.0.1.0"},
      {0x7F000001u, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::FormatDottedAddress(c.address), c.text);
    EXPECT_EQ(common::ParseInetAddress(c.text), c.address) << c.text;
  }
}

}  // namespace
