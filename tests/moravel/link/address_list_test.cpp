#include "moravel/link/address_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moravel {
namespace {

std::vector<std::string> Expand(const std::string& entry) {
  std::vector<std::uint32_t> values;
  std::string error;
  if (!ExpandAddressEntry(entry, values, error)) return {"error: " + error};
  std::vector<std::string> texts;
  for (std::uint32_t v : values) texts.push_back(FormatDottedAddress(v));
  return texts;
}

struct EntryCase {
  const char* name;
  const char* entry;
  std::vector<std::string> expected;
};

class AddressEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AddressEntryTest, Expands) { EXPECT_EQ(Expand(GetParam().entry), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressEntryTest,
    ::testing::Values(
        EntryCase{"single", " 192.168.1.7 ", {"192.168.1.7"}},
        EntryCase{"leading_zero_is_octal", "192.168.1.010", {"192.168.1.8"}},
        EntryCase{"last_octet_range", "10.0.0.254-255", {"10.0.0.254", "10.0.0.255"}},
        EntryCase{"full_range_across_octet", "10.0.0.255-10.0.1.1", {"10.0.0.255", "10.0.1.0", "10.0.1.1"}},
        EntryCase{"subnet_30_hosts_only", "10.1.2.5/30", {"10.1.2.5", "10.1.2.6"}},
        EntryCase{"subnet_31_both", "10.1.2.4/31", {"10.1.2.4", "10.1.2.5"}},
        EntryCase{"subnet_32_itself", "10.1.2.9/32", {"10.1.2.9"}},
        EntryCase{"broadcast_address", "255.255.255.255", {"255.255.255.255"}},
        EntryCase{"backwards_range", "10.0.0.9-3", {"error: range ends before it starts"}},
        EntryCase{"prefix_too_long", "10.0.0.0/33", {"error: prefix length is not 0 to 32"}},
        EntryCase{"word", "printer", {"error: not an address"}},
        EntryCase{"octet_too_big", "10.0.0.1-256", {"error: range end is not an address or a last octet"}},
        EntryCase{"huge_subnet", "10.0.0.0/8", {"error: more than 1048576 addresses"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressList, CommentsBlankLinesCommasAndLineNumbers) {
  std::vector<ListedAddress> out;
  std::string error;
  ASSERT_TRUE(ParseAddressList("# hall A\n\n10.0.0.1, 10.0.0.3-4 # spare\r\n10.0.1.0/30\n", out, error)) << error;
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& a : out) seen.emplace_back(FormatDottedAddress(a.address), a.line);
  const std::vector<std::pair<std::string, int>> expected = {
      {"10.0.0.1", 3}, {"10.0.0.3", 3}, {"10.0.0.4", 3}, {"10.0.1.1", 4}, {"10.0.1.2", 4}};
  EXPECT_EQ(seen, expected);
}

TEST(AddressList, BadEntryNamesLineAndEntry) {
  std::vector<ListedAddress> out;
  std::string error;
  EXPECT_FALSE(ParseAddressList("10.0.0.1\n10.0.0.x\n", out, error));
  EXPECT_EQ(error, "line 2: 10.0.0.x: not an address");
}

}  // namespace
}  // namespace moravel
