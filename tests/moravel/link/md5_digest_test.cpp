// The digest seam against RFC 1321's own test suite, whole and in pieces, so
// the OpenSSL and the CNG side are held to the same answers.
#include "moravel/link/md5_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writes the high half of each byte first, as digests are usually printed: 0xd4 becomes "d4".
std::string Hex(const moravel::Md5Value& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : value) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

struct Vector {
  const char* message;
  const char* digest;
};

// The 80-character message is longer than MD5's 64-byte block, so its digest needs state carried
// from one block to the next.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Digest, MatchesRfc1321WholeAndInPieces) {
  for (const Vector& v : kRfc1321) {
    SCOPED_TRACE(v.message);
    const std::string message = v.message;
    moravel::Md5Value whole{};
    ASSERT_TRUE(moravel::ComputeMd5(message.data(), message.size(), whole));
    EXPECT_EQ(Hex(whole), v.digest);

    moravel::Md5Digest pieces;
    // Steps of 7 do not divide 64, so for the longest message the piece from 63 to 69 straddles
    // the block boundary. The empty message skips the loop, which tests Finish without any Update.
    for (std::size_t at = 0; at < message.size(); at += 7) {
      pieces.Update(message.data() + at, std::min<std::size_t>(7, message.size() - at));
    }
    moravel::Md5Value stepped{};
    ASSERT_TRUE(pieces.Finish(stepped));
    EXPECT_EQ(stepped, whole);
  }
}

// A second Finish must report failure and leave zeros in the result, not hand out the earlier
// digest again.
TEST(Md5Digest, IsSpentAfterFinish) {
  moravel::Md5Digest digest;
  digest.Update("abc", 3);
  moravel::Md5Value first{};
  ASSERT_TRUE(digest.Finish(first));
  moravel::Md5Value again{};
  EXPECT_FALSE(digest.Finish(again));
  EXPECT_EQ(again, moravel::Md5Value{});
}

}  // namespace
