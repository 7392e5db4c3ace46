#include "moravel/link/address_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moravel {
namespace {

// Folds both outcomes into one list of texts: the expanded addresses in order, or a single "error:
// ..." element. One expected column can then hold accepted and refused entries alike.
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
        EntryCase{"last_octet_range", "10.0.0.254-255", {"10.0.0.254", "10.0.0.255"}},
        EntryCase{"full_range_across_octet", "10.0.0.255-10.0.1.1", {"10.0.0.255", "10.0.1.0", "10.0.1.1"}},
        EntryCase{"subnet_30_hosts_only", "10.1.2.5/30", {"10.1.2.5", "10.1.2.6"}},
        EntryCase{"subnet_31_both", "10.1.2.4/31", {"10.1.2.4", "10.1.2.5"}},
        EntryCase{"subnet_32_itself", "10.1.2.9/32", {"10.1.2.9"}},
        EntryCase{"broadcast_address", "255.255.255.255", {"255.255.255.255"}},
        EntryCase{"backwards_range", "10.0.0.9-3", {"error: range ends before it starts"}},
        EntryCase{"prefix_too_long", "10.0.0.0/33", {"error: prefix length is not 0 to 32"}},
        EntryCase{"word", "printer", {"error: not an address (not four numbers separated by dots)"}},
        EntryCase{"octet_too_big", "10.0.0.1-256",
                  {"error: range end is not an address or a last octet (256 is above 255)"}},
        EntryCase{"range_end_octet_leading_zero", "10.0.0.1-010",
                  {"error: range end is not an address or a last octet (leading zero in 010)"}},
        EntryCase{"range_start_leading_zero", "10.0.0.01-5", {"error: not an address (leading zero in 01)"}},
        EntryCase{"range_end_short_form", "10.0.0.1-10.2",
                  {"error: range end is not an address (not four numbers separated by dots)"}},
        EntryCase{"subnet_hex", "0x0a.0.0.0/30", {"error: not an address (0x0a is not a decimal number)"}},
        EntryCase{"subnet_short_form", "10.1/30", {"error: not an address (not four numbers separated by dots)"}},
        EntryCase{"huge_subnet", "10.0.0.0/8", {"error: more than 1048576 addresses"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way an address can be written that some reader would take for
// another device (or none): refused, with what is wrong with it.
TEST(DottedAddress, OnlyFourPlainDecimalNumbersAreAnAddress) {
  struct Case {
    const char* name;
    // A std::string and not a const char*, because one case holds a NUL in its middle and a C
    // string would end there.
    std::string text;
    const char* expected;  // the address, or the reason it is refused
  } cases[] = {
      {"plain", "192.168.8.8", "192.168.8.8"},
      {"zeros", "0.0.0.0", "0.0.0.0"},
      {"all 255", "255.255.255.255", "255.255.255.255"},
      {"fifteen characters", "192.168.100.100", "192.168.100.100"},
      {"leading zero read as octal elsewhere", "127.61.11.051", "leading zero in 051"},
      {"leading zero, first number", "010.1.1.1", "leading zero in 010"},
      {"double zero", "10.00.1.1", "leading zero in 00"},
      {"hexadecimal", "0x10.1.1.1", "0x10 is not a decimal number"},
      {"two numbers", "127.1", "not four numbers separated by dots"},
      {"three numbers", "10.1.258", "not four numbers separated by dots"},
      {"one number", "2130706433", "not four numbers separated by dots"},
      {"five numbers", "1.2.3.4.5", "not four numbers separated by dots"},
      {"empty numbers", "1...2", "an empty number"},
      {"trailing dot", "1.2.3.", "an empty number"},
      {"above 255", "999.999.999.999", "999 is above 255"},
      {"256", "1.2.3.256", "256 is above 255"},
      {"four digits", "1.2.3.1000", "1000 is above 255"},
      {"plus sign", "+1.2.3.4", "+1 is not a decimal number"},
      {"minus sign", "1.2.3.-4", "-4 is not a decimal number"},
      {"leading space", " 1.2.3.4", " 1 is not a decimal number"},
      {"inner space", "1.2. 3.4", " 3 is not a decimal number"},
      {"trailing text", "192.168.0.1 tail", "1 tail is not a decimal number"},
      {"nul inside", std::string("1.2.3\0.4", 9), "3\\x00 is not a decimal number"},
      {"empty", "", "empty"},
  };
  for (const Case& c : cases) {
    std::uint32_t value = 0;
    std::string reason;
    const bool ok = ParseDottedAddress(c.text, value, reason);
    // An accepted text is compared as an address and a refused one by its reason, so a form let
    // through by mistake shows up as the address it was taken for.
    EXPECT_EQ(ok ? FormatDottedAddress(value) : reason, c.expected) << c.name;
    std::uint32_t plain = 0;
    // The overload without a reason must accept and refuse exactly the same texts.
    EXPECT_EQ(ParseDottedAddress(c.text, plain), ok) << c.name;
  }
}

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
  EXPECT_EQ(error, "line 2: 10.0.0.x: not an address (x is not a decimal number)");
}

// The reported fault: a list line ran against 127.61.11.41.
TEST(AddressList, LeadingZeroLineIsRefusedNotReadAsOctal) {
  std::vector<ListedAddress> out;
  std::string error;
  // Read as octal, 051 is 5 * 8 + 1 = 41, which is how such a line reaches another device.
  EXPECT_FALSE(ParseAddressList("127.61.11.10\n127.61.11.051\n", out, error));
  EXPECT_EQ(error, "line 2: 127.61.11.051: not an address (leading zero in 051)");
}

// A NUL or a line break inside an entry stays visible in the message; it
// neither cuts the text off where it is printed nor starts a line of its own.
TEST(AddressList, ControlCharactersInAnEntryAreShownEscaped) {
  std::vector<ListedAddress> out;
  std::string error;
  // The explicit length carries the text past the NUL. 23 characters end just after "spare", so
  // this also covers a last line without a line break.
  EXPECT_FALSE(ParseAddressList(std::string("10.0.0.1\n10.0.\0.2 spare\n", 23), out, error));
  EXPECT_EQ(error.find('\0'), std::string::npos);
  EXPECT_EQ(error, "line 2: 10.0.\\x00.2 spare: not an address (\\x00 is not a decimal number)");
  // A tab gets its short form, other control characters two hex digits; the printable "[31m" after
  // the escape character stays as it is.
  EXPECT_EQ(VisibleText("a\tb\x1b[31m\x7f"), "a\\tb\\x1b[31m\\x7f");
}

}  // namespace
}  // namespace moravel
