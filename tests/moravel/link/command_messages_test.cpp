/*
 * Checks the device commands from both ends: the bytes a ScriptedPeer records and the code the
 * caller gets for each kind of answer. A peer has to exist before the command is sent, and its
 * Finish afterwards hands over what it received. Each peer has a loopback address of its own, so
 * tests that expect no connection can rely on addresses where nothing listens. The return codes
 * belong to the command: -3 from the ring command means a complete but unknown answer, from the
 * speaker command an answer cut short.
 */
#include "moravel/link/command_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/moravel/link/test_support.h"

namespace moravel {
namespace {

using testing::PeerScript;
using testing::ScriptedPeer;
using Bytes = std::vector<unsigned char>;

// Builds expected headers with the encoder under test, so comparing against it cannot reveal a
// wrong layout. The literal bytes in ResetHeaderIsByteExact and the slices compared further down
// do that.
Bytes Header(uint32_t command, uint32_t parameter, uint32_t lengthOrValue) {
  Bytes header(24, 0);
  EncodeRequestHeader({command, parameter, lengthOrValue}, header.data());
  return header;
}

TEST(RequestHeaderTest, ResetHeaderIsByteExact) {
  const Bytes expected = {0xbb, 0xbb, 0x66, 0x66, 0x02, 0x10, 0x0a, 0x00, 0, 0, 0, 0,
                          0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(Header(kCmdReset, 0, 0), expected);
}

// Each request reaches a recording peer at its own address; the bytes on the
// wire are compared whole.
TEST(CommandMessagesTest, RequestsAreByteExact) {
  {
    // This peer never answers, yet the result is 0: for this command and for restart, 0 means
    // sent, not confirmed by the device.
    ScriptedPeer peer("127.0.4.10", kCommandPort, PeerScript{});
    EXPECT_EQ(SetDeviceNumber("127.0.4.10", u"2010101101"), 0);
    // The third field is the payload length: ten digits as 16-bit units, low byte first, take 20
    // bytes, and zeros fill them up to 32. With the 24-byte header that makes 56.
    Bytes expected = Header(kCmdSetDeviceNumber, 0, 32);
    for (char c : std::string("2010101101")) {
      expected.push_back(static_cast<unsigned char>(c));
      expected.push_back(0);
    }
    expected.resize(56, 0);
    EXPECT_EQ(peer.Finish(), expected) << "56-byte device-number request";
  }
  {
    ScriptedPeer peer("127.0.4.11", kCommandPort, PeerScript{});
    EXPECT_EQ(SendControlCommand("127.0.4.11", kCmdRestart), 0);
    EXPECT_EQ(peer.Finish(), Header(kCmdRestart, 0, 0));
  }
  {
    ScriptedPeer peer("127.0.4.12", kCommandPort, PeerScript{24, {1, 0, 0, 0}, true});
    EXPECT_EQ(SetSpeakerMode("127.0.4.12", 1), 1);
    const Bytes request = peer.Finish();
    EXPECT_EQ(request, Header(kCmdSetSpeakerMode, 1, 0));
    // The mode travels in the parameter field at bytes 8 to 11, whereas the ring duration below
    // uses the last field at bytes 16 to 19. Swapping the two would still give a well-formed
    // header.
    EXPECT_EQ(Bytes(request.begin() + 8, request.begin() + 12), (Bytes{1, 0, 0, 0}));
  }
  {
    ScriptedPeer peer("127.0.4.13", kCommandPort, PeerScript{24, {'D', 'O', 'O', 'K'}, true});
    EXPECT_EQ(SetRingDuration("127.0.4.13", 5), 0);
    const Bytes request = peer.Finish();
    EXPECT_EQ(request, Header(kCmdSetRingDuration, 0, 5));
    EXPECT_EQ(Bytes(request.begin() + 16, request.begin() + 20), (Bytes{5, 0, 0, 0}));
  }
}

// Nine and eleven digits give 1 before any connection is tried. The ten-digit number gets past the
// length check and gives -1, which proves that the address really has no listener.
TEST(CommandMessagesTest, DeviceNumberOfWrongLengthIsRefusedWithoutConnecting) {
  // Nothing listens there: a connection attempt would give -1.
  EXPECT_EQ(SetDeviceNumber("127.0.4.14", u"101010110"), 1);
  EXPECT_EQ(SetDeviceNumber("127.0.4.14", u"10101011011"), 1);
  EXPECT_EQ(SetDeviceNumber("127.0.4.14", u"1010101101"), -1);
}

TEST(CommandMessagesTest, NoConnectionGivesMinusOneForEveryCommand) {
  unsigned char version[64];
  EXPECT_EQ(SendControlCommand("127.0.4.15", kCmdReset), -1);
  EXPECT_EQ(ReadVersion("127.0.4.15", version), -1);
  EXPECT_EQ(SetSpeakerMode("127.0.4.15", 0), -1);
  EXPECT_EQ(SetRingDuration("127.0.4.15", 3), -1);
  EXPECT_EQ(SendControlCommand("not an address", kCmdReset), -1);
}

// The link reads its address as the lists and the IP box do: a form that the
// classic reading would take for another device reaches none.
TEST(CommandMessagesTest, DeviceAddressIsReadStrictly) {
  const uint32_t good = ParseDeviceAddress("127.0.4.33");
  unsigned char bytes[4];
  // Compares the bytes as they lie in memory, since the value must be in network order whatever
  // the byte order of the machine.
  std::memcpy(bytes, &good, sizeof bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{127, 0, 4, 33}));
  // Read the classic way, 041 is octal for 33 and 0x7f is 127, so the first and third forms would
  // give the good address itself. They are refused for their form, not for where they lead.
  for (const char* text : {"127.0.4.041", "127.1", "0x7f.0.4.33", "127.0.4.33 ", "1...2"}) {
    EXPECT_EQ(ParseDeviceAddress(text), platform::kAddressNone) << text;
  }
}

struct ReplyCase {
  const char* name;
  const char* address;
  uint32_t command;
  Bytes reply;
  // False keeps the connection open, so the caller's wait runs out (kReplyTimedOut); true ends it,
  // so a short answer counts as broken.
  bool closeAfterReply;
  int expected;
};

// Lets GoogleTest print the case name in failures instead of the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyCodesTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyCodesTest, ReplyGivesItsCode) {
  const ReplyCase& c = GetParam();
  ScriptedPeer peer(c.address, kCommandPort, PeerScript{24, c.reply, c.closeAfterReply});
  unsigned char version[66] = {};
  int result = 0;
  // A command without a line here would leave result at 0 and pass any case that expects 0, so a
  // new command in the table needs its own call.
  if (c.command == kCmdSetRingDuration) result = SetRingDuration(c.address, 3);
  if (c.command == kCmdSetSpeakerMode) result = SetSpeakerMode(c.address, 0);
  if (c.command == kCmdReadVersion) result = ReadVersion(c.address, version);
  EXPECT_EQ(result, c.expected);
}

Bytes Text(const char* text, size_t size) {
  Bytes bytes(text, text + std::strlen(text));
  bytes.resize(size, 0);
  return bytes;
}

// The speaker answer is itself the result, a signed 32-bit number with the low byte first: f9 ff
// ff ff is -7. The ring answer is matched as text, case included, so "dook" is not "DOOK".
INSTANTIATE_TEST_SUITE_P(
    FailureTable, ReplyCodesTest,
    ::testing::Values(
        ReplyCase{"RingFailIsMinusFive", "127.0.4.20", kCmdSetRingDuration, Text("FAIL", 4), true, -5},
        ReplyCase{"RingLowerCaseDookIsMinusThree", "127.0.4.21", kCmdSetRingDuration, Text("dook", 4), true, -3},
        ReplyCase{"RingZeroBytesIsMinusThree", "127.0.4.22", kCmdSetRingDuration, Bytes(4, 0), true, -3},
        ReplyCase{"RingThreeBytesThenCloseIsMinusFour", "127.0.4.23", kCmdSetRingDuration, Text("DOO", 3), true, -4},
        // Silence until the wait runs out is a late answer, not a broken one.
        ReplyCase{"RingSilentPeerIsLate", "127.0.4.24", kCmdSetRingDuration, {}, false, kReplyTimedOut},
        ReplyCase{"SpeakerZeroPassesThrough", "127.0.4.25", kCmdSetSpeakerMode, Bytes(4, 0), true, 0},
        ReplyCase{"SpeakerNegativePassesThrough", "127.0.4.26", kCmdSetSpeakerMode, {0xf9, 0xff, 0xff, 0xff}, true, -7},
        ReplyCase{"SpeakerClosedEarlyIsMinusThree", "127.0.4.27", kCmdSetSpeakerMode, {1, 0}, true, -3},
        ReplyCase{"VersionClosedEarlyIsMinusFour", "127.0.4.28", kCmdReadVersion, Bytes(63, 'a'), true, -4},
        ReplyCase{"VersionWithoutTerminatorIsWhole", "127.0.4.29", kCmdReadVersion, Bytes(64, 'a'), true, 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(CommandMessagesTest, VersionReplyIsStoredAsReceived) {
  Bytes reply(64, 0);
  const std::u16string text = u"V1.2.3";
  for (size_t i = 0; i < text.size(); ++i) reply[2 * i] = static_cast<unsigned char>(text[i]);
  ScriptedPeer peer("127.0.4.30", kCommandPort, PeerScript{24, reply, true});
  unsigned char version[66];
  // The buffer is two bytes longer than the reply and filled with a value the reply does not
  // contain, so a write past byte 64 would show.
  std::memset(version, 0xee, sizeof version);
  ASSERT_EQ(ReadVersion("127.0.4.30", version), 0);
  EXPECT_EQ(Bytes(version, version + 64), reply);
  EXPECT_EQ(version[64], 0xee) << "nothing written past the 64 bytes";
  EXPECT_EQ(peer.Finish(), Header(kCmdReadVersion, 0, 0));
}

TEST(RestartHostTest, ReturnsItsCodeAndSendsTheEightByteMessage) {
  // Has to run before the peer is created, as it needs the port closed.
  EXPECT_EQ(RestartHost(ContextFor("127.0.4.31")), -1);  // nothing listens yet
  ScriptedPeer peer("127.0.4.31", kFilePort, PeerScript{});
  EXPECT_EQ(RestartHost(ContextFor("127.0.4.31")), 0);
  Bytes expected(8);
  EncodeFixed32(expected.data(), 5005);
  EncodeFixed32(expected.data() + 4, kRestartConfirmationValue);
  EXPECT_EQ(peer.Finish(), expected);
  // 5005 is 0x138d, so the low byte 8d goes first. The literal bytes check the order independently
  // of EncodeFixed32, which built the expected message.
  EXPECT_EQ(Bytes(expected.begin(), expected.begin() + 4), (Bytes{0x8d, 0x13, 0, 0}));
}

}  // namespace
}  // namespace moravel
