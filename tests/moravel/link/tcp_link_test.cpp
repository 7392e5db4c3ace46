#include "moravel/link/tcp_link.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "moravel/link/net_statues.h"
#include "tests/moravel/link/test_support.h"

namespace moravel {
namespace {

using testing::PeerScript;
using testing::ScriptedPeer;

uint32_t Address(const char* text) { return platform::ParseIpv4Address(text); }

TEST(SplitTimeoutTest, MillisecondsBecomeSecondsAndMicroseconds) {
  struct Row {
    int32_t ms, seconds, microseconds;
  };
  for (const Row& row : {Row{500, 0, 500000}, Row{1000, 1, 0}, Row{3000, 3, 0}, Row{5000, 5, 0},
                         Row{1500, 1, 500000}, Row{0, 0, 0}}) {
    const platform::WaitTime split = platform::SplitTimeout(row.ms);
    EXPECT_EQ(split.seconds, row.seconds) << row.ms;
    EXPECT_EQ(split.microseconds, row.microseconds) << row.ms;
  }
}

// The socket calls take the address as its bytes in wire order; the rows
// are forms a Windows inet_addr would read otherwise than glibc's.
TEST(ParseIpv4AddressTest, GivesWireOrderBytesOrNoAddress) {
  struct Row {
    const char* text;
    std::array<unsigned char, 4> bytes;
  };
  for (const Row& row : {Row{"1.2.3.4", {1, 2, 3, 4}}, Row{"127.1", {127, 0, 0, 1}},
                         Row{"10.1.258", {10, 1, 1, 2}}, Row{"0x7f.0.0.010", {127, 0, 0, 8}},
                         Row{"192.168.0.1 tail", {192, 168, 0, 1}}}) {
    const uint32_t address = Address(row.text);
    std::array<unsigned char, 4> bytes;
    std::memcpy(bytes.data(), &address, bytes.size());
    EXPECT_EQ(bytes, row.bytes) << row.text;
  }
  for (const char* bad : {"", "1.2.3.256", "1.2.3.4.5", "1..2", " 1.2.3.4", "08.1.1.1", "1.2.3.4x"}) {
    EXPECT_EQ(Address(bad), platform::kAddressNone) << '"' << bad << '"';
  }
  EXPECT_EQ(Address(nullptr), platform::kAddressNone);
  // The broadcast address and a failure are one value, as inet_addr's.
  EXPECT_EQ(Address("255.255.255.255"), platform::kAddressNone);
}

TEST(TcpLinkTest, RefusedConnectionIsNeverReportedAsEstablished) {
  CTcpLink link(3000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Connect(Address("127.0.4.1"), 34918), 0);
  EXPECT_EQ(link.socket(), platform::kInvalidSocket);
  // Refused at once, not after the 3 s wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(TcpLinkTest, ZeroOrNegativeLengthReturnsZeroWithoutTouchingTheSocket) {
  CTcpLink unconnected(500);
  char byte = 0;
  EXPECT_EQ(unconnected.SendAll(0, &byte), 0);
  EXPECT_EQ(unconnected.RecvAll(0, &byte), 0);
  EXPECT_EQ(unconnected.SendAll(-4, &byte), 0);
  EXPECT_EQ(unconnected.RecvAll(-4, &byte), 0);
}

TEST(TcpLinkTest, CloseTwiceReturnsMinusOneTheSecondTime) {
  ScriptedPeer peer("127.0.4.2", 34918, PeerScript{});
  CTcpLink link(1000);
  EXPECT_EQ(link.Close(), -1);
  ASSERT_EQ(link.Connect(Address("127.0.4.2"), 34918), 1);
  EXPECT_EQ(link.Close(), 0);
  EXPECT_EQ(link.socket(), platform::kInvalidSocket);
  EXPECT_EQ(link.Close(), -1);
}

TEST(TcpLinkTest, PeerClosingBeforeTheWholeReplyGivesMinusFour) {
  ScriptedPeer peer("127.0.4.3", 34918, PeerScript{0, {1, 2, 3}, true});
  CTcpLink link(1000);
  ASSERT_EQ(link.Connect(Address("127.0.4.3"), 34918), 1);
  unsigned char reply[4];
  EXPECT_EQ(link.RecvAll(4, reply), -4);
}

TEST(TcpLinkTest, SilentPeerGivesTheTimeOutAndTheSocketStaysOpen) {
  ScriptedPeer peer("127.0.4.4", 34918, PeerScript{});
  CTcpLink link(200);
  ASSERT_EQ(link.Connect(Address("127.0.4.4"), 34918), 1);
  unsigned char reply[4];
  EXPECT_EQ(link.RecvAll(4, reply), -1);
  EXPECT_NE(link.socket(), platform::kInvalidSocket);
}

TEST(TcpLinkTest, SendTimeOutReportsHowManyBytesHadGoneOut) {
  // The peer reads nothing after the first byte (it stalls until the test
  // ends; without the stall it reads on and the whole send goes out when
  // the machine is idle), so the socket buffers fill and one writability
  // wait runs out.
  ScriptedPeer peer("127.0.4.5", 34918, PeerScript{1, {}, false, 10000});
  CTcpLink link(200);
  ASSERT_EQ(link.Connect(Address("127.0.4.5"), 34918), 1);
  std::vector<unsigned char> data(64 << 20);
  int32_t sent = -1;
  EXPECT_EQ(link.SendAll(static_cast<int32_t>(data.size()), data.data(), &sent), -1);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int32_t>(data.size()));
  link.Close();
}

TEST(TcpLinkTest, ConnectGivesUpAfterTheTimeOutWhenNobodyAccepts) {
  // A listener that never accepts and whose queue is full drops further SYNs:
  // the connection neither completes nor is refused.
  const platform::SocketHandle listener = platform::ListenTcp(Address("127.0.4.6"), 34918, 0);
  ASSERT_NE(listener, platform::kInvalidSocket);
  std::vector<std::unique_ptr<CTcpLink>> fillers;
  for (int i = 0; i < 2; ++i) {
    fillers.push_back(std::make_unique<CTcpLink>(100));
    fillers.back()->Connect(Address("127.0.4.6"), 34918);
  }
  CTcpLink link(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Connect(Address("127.0.4.6"), 34918), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(link.socket(), platform::kInvalidSocket);
  platform::CloseSocket(listener);
}

TEST(NetStatuesTest, IdleObjectIsDestroyedWithoutWaiting) {
  const auto start = std::chrono::steady_clock::now();
  { CNetStatues idle; }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace moravel
