// The portable reader against the C library's own inet_addr (glibc) on
// texts made at random from the characters that matter, so the two agree on
// forms nobody thought to list.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/platform/inet_address.h"

namespace {

TEST(InetAddressLibcTest, AgreesWithInetAddrOnRandomTexts) {
  static const char kAlphabet[] = "0123456789..xXaAfFgG \t-+";
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> length(0, 20);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
    const in_addr_t network = inet_addr(text.c_str());
    const auto ours = common::ParseInetAddress(text.c_str());
    // inet_addr cannot tell 255.255.255.255 from a failure.
    if (network == INADDR_NONE) {
      EXPECT_TRUE(!ours || *ours == 0xFFFFFFFFu) << '"' << text << '"';
    } else {
      ASSERT_TRUE(ours.has_value()) << '"' << text << '"';
      EXPECT_EQ(*ours, ntohl(network)) << '"' << text << '"';
    }
  }
}

}  // namespace
