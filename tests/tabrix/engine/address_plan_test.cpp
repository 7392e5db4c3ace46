/*
 * Checks how address space is cut up and handed out. Free ranges, which carry number 0, are
 * merged, split into aligned blocks and carved by numbered segments; ReadSegments builds such a
 * list from the document text, FindOrAllocateSegment picks or creates the segment for a number,
 * and NumberHosts gives its devices their offsets. The list tests render the result as text and
 * compare it whole, so order and masks count too. A DiagnosticRecorder is not passed to the code
 * under test: it collects what is written while it is in scope, so it must be declared before the
 * call it listens to.
 */
#include "tabrix/engine/address_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "tabrix/engine/device_groups.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;

// Packs the octets with the first one highest, so addresses compare and add as plain numbers:
// Ip(10, 0, 1, 0) is 0x0A000100, and adding 256 gives 10.0.2.0. The parts are not masked; a value
// above 255 would spill into its neighbour.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// "start/size/mask/number" per record, in list order.
std::string Describe(const SegmentList& list) {
  std::string out;
  for (const auto& s : list) {
    char line[80];
    std::snprintf(line, sizeof line, "%u.%u.%u.%u/%u/%08x/%d ", s->start >> 24,
                  (s->start >> 16) & 0xFF, (s->start >> 8) & 0xFF, s->start & 0xFF, s->size,
                  s->mask, s->number);
    // Each record ends in a blank, the last one too, so the expected strings end in one and an
    // empty list gives "".
    out += line;
  }
  return out;
}

std::u16string NetItem(const char* start, const char* end, int number, const char* gateway = nullptr) {
  std::string text = std::string("<NETITEM><NETSTART>") + start + "</NETSTART><NETEND>" + end +
                     "</NETEND>";
  if (gateway) text += std::string("<NETGW>") + gateway + "</NETGW>";
  text += "<IPID>" + std::to_string(number) + "</IPID></NETITEM>";
  return FromUtf8(text);
}

TEST(SplitFreeRangeTest, SplitsIntoAlignedBlocks) {
  struct Case {
    const char* name;
    uint32_t start, size;
    const char* expected;
  } cases[] = {
      {"default range is one block", Ip(192, 168, 0, 0), 65536, "192.168.0.0/65536/ffff0000/0 "},
      {"768 addresses in two blocks", Ip(192, 168, 1, 0), 768,
       "192.168.1.0/256/ffffff00/0 192.168.2.0/512/fffffe00/0 "},
      {"unaligned start", Ip(10, 0, 0, 128), 384,
       "10.0.0.128/128/ffffff80/0 10.0.1.0/256/ffffff00/0 "},
      {"start 0 counts as 2^32", 0, 1024, "0.0.0.0/1024/fffffc00/0 "},
      {"size not a power of two", Ip(10, 0, 0, 0), 3,
       "10.0.0.0/2/fffffffe/0 10.0.0.2/1/ffffffff/0 "},
  };
  for (const Case& c : cases) {
    SegmentList list;
    MergeFreeRange(list, c.start, c.size);
    SplitFreeRange(list, *list[0]);
    DiagnosticRecorder quiet;
    // The sort puts the records in order of start address, the order in which the expected texts
    // are written.
    SortAndCheckOverlap(list);
    EXPECT_EQ(Describe(list), c.expected) << c.name;
  }
}

// The segment cuts the middle out of the free range: of 1024 addresses, 256 stay in front and 512
// behind. Free pieces show mask 0 until SplitFreeRange gives them one.
TEST(AddSegmentTest, FreeRangeBeforeNumberedSegmentIsCarved) {
  DiagnosticRecorder diagnostics;
  SegmentList list;
  EXPECT_EQ(AddSegment(list, 0, 1024, Ip(10, 0, 0, 0), 0), 1);
  EXPECT_EQ(AddSegment(list, 1, 256, Ip(10, 0, 1, 0), 0), 1);
  EXPECT_EQ(Describe(list),
            "10.0.0.0/256/00000000/0 10.0.1.0/256/ffffff00/1 10.0.2.0/512/00000000/0 ");
  EXPECT_EQ(diagnostics.text(), "");
}

// The same two ranges in the opposite order fail: a numbered segment carves free space that is
// already listed, but a free range added later is not fitted around a segment.
TEST(AddSegmentTest, FreeRangeAfterNumberedSegmentOverlaps) {
  DiagnosticRecorder diagnostics;
  SegmentList list;
  EXPECT_EQ(AddSegment(list, 1, 256, Ip(10, 0, 1, 0), 0), 1);
  EXPECT_EQ(AddSegment(list, 0, 1024, Ip(10, 0, 0, 0), 0), 0);
  EXPECT_EQ(diagnostics.text(), "netaddr is overlap\r\n");
}

// Only one free block is cut for a new segment. The 1024 addresses reach over both ranges, so the
// second one is still there when overlaps are checked.
TEST(AddSegmentTest, SegmentOverTwoFreeRangesOverlaps) {
  DiagnosticRecorder diagnostics;
  SegmentList list;
  AddSegment(list, 0, 256, Ip(10, 0, 0, 0), 0);
  AddSegment(list, 0, 256, Ip(10, 0, 2, 0), 0);
  EXPECT_EQ(AddSegment(list, 1, 1024, Ip(10, 0, 0, 0), 0), 0);
  EXPECT_EQ(diagnostics.text(), "netaddr is overlap\r\n");
}

TEST(MergeFreeRangeTest, JoinsTouchingAndCoveredBlocks) {
  struct Case {
    const char* name;
    uint32_t s, n;
    const char* expected;
  } cases[] = {
      {"inside: nothing added", Ip(10, 0, 1, 16), 16, "10.0.1.0/256/00000000/0 "},
      {"grows at the end", Ip(10, 0, 1, 128), 256, "10.0.1.0/384/00000000/0 "},
      {"touches the end", Ip(10, 0, 2, 0), 256, "10.0.1.0/512/00000000/0 "},
      {"before, apart", Ip(10, 0, 0, 0), 128, "10.0.0.0/128/00000000/0 10.0.1.0/256/00000000/0 "},
      {"grows at the front", Ip(10, 0, 0, 0), 256 + 16, "10.0.0.0/512/00000000/0 "},
      {"covers the block", Ip(10, 0, 0, 0), 1024, "10.0.0.0/1024/00000000/0 "},
  };
  for (const Case& c : cases) {
    SegmentList list;
    MergeFreeRange(list, Ip(10, 0, 1, 0), 256);
    MergeFreeRange(list, c.s, c.n);
    DiagnosticRecorder quiet;
    SortAndCheckOverlap(list);
    EXPECT_EQ(Describe(list), c.expected) << c.name;
  }
}

TEST(CarveFreeSpaceTest, CutsTheFirstOverlappedBlock) {
  struct Case {
    const char* name;
    uint32_t s, n;
    const char* expected;
  } cases[] = {
      {"same start, whole", Ip(10, 0, 1, 0), 256, ""},
      {"same start, part", Ip(10, 0, 1, 0), 16, "10.0.1.16/240/00000000/0 "},
      {"middle to end", Ip(10, 0, 1, 128), 512, "10.0.1.0/128/00000000/0 "},
      {"middle", Ip(10, 0, 1, 16), 16, "10.0.1.0/16/00000000/0 10.0.1.32/224/00000000/0 "},
      {"front", Ip(10, 0, 0, 0), 256 + 64, "10.0.1.64/192/00000000/0 "},
      {"covers", Ip(10, 0, 0, 0), 1024, ""},
      {"apart", Ip(10, 0, 5, 0), 16, "10.0.1.0/256/ffffff00/0 "},
  };
  for (const Case& c : cases) {
    SegmentList list;
    MergeFreeRange(list, Ip(10, 0, 1, 0), 256);
    SplitFreeRange(list, *list[0]);
    CarveFreeSpace(list, c.s, c.n);
    DiagnosticRecorder quiet;
    SortAndCheckOverlap(list);
    EXPECT_EQ(Describe(list), c.expected) << c.name;
  }
}

TEST(ReadSegmentsTest, FailureRows) {
  struct Case {
    const char* name;
    std::u16string root;
    const char* diagnostic;
  } cases[] = {
      {"end below start", NetItem("10.0.1.0", "10.0.0.0", 1), "end ipaddr is small than start\r\n"},
      {"same range twice", NetItem("10.0.1.0", "10.0.2.0", 1) + NetItem("10.0.1.0", "10.0.2.0", 2),
       "netaddr is overlap\r\n"},
      {"reservation names no segment",
       NetItem("10.0.1.0", "10.0.2.0", 1) + u"<IPRESERVED><ADDR>10.0.1.5</ADDR><IPID>4</IPID></IPRESERVED>",
       "dont find given ipid 4\r\n"},
      {"reservation in free space",
       NetItem("10.0.0.0", "10.0.1.0", 0) + u"<IPRESERVED><ADDR>10.0.0.5</ADDR><IPID>0</IPID></IPRESERVED>",
       "resv ipid should not 0\r\n"},
      {"reservation at start plus size",
       NetItem("10.0.1.0", "10.0.2.0", 1) + u"<IPRESERVED><ADDR>10.0.2.0</ADDR><IPID>1</IPID></IPRESERVED>",
       "ip addr is not in give ipid\r\n"},
  };
  for (const Case& c : cases) {
    DiagnosticRecorder diagnostics;
    SegmentList list;
    EXPECT_EQ(ReadSegments(c.root.c_str(), list), 0) << c.name;
    // The whole text is compared, so a failed read must write its one error line and none of the
    // "Seg start" lines of a successful read.
    EXPECT_EQ(diagnostics.text(), c.diagnostic) << c.name;
  }
}

TEST(ReadSegmentsTest, DefaultRangeAndReportLines) {
  DiagnosticRecorder diagnostics;
  SegmentList list;
  ASSERT_EQ(ReadSegments(NetItem("10.0.1.0", "10.0.2.0", 3).c_str(), list), 1);
  EXPECT_EQ(diagnostics.text(), "Seg start a000100 size 256 mask ffffff00 3\n");
  list.clear();
  diagnostics.Clear();
  ASSERT_EQ(ReadSegments(u"", list), 1);
  EXPECT_EQ(diagnostics.text(), "Seg start c0a80000 size 65536 mask ffff0000 0\n");
}

Segment* Find(SegmentList& list, int32_t number, uint32_t count) {
  DiagnosticRecorder quiet;
  return FindOrAllocateSegment(list, number, count);
}

TEST(FindOrAllocateSegmentTest, DefaultRangeHandsOutBlocksInOrder) {
  SegmentList list;
  DiagnosticRecorder quiet;
  ASSERT_EQ(ReadSegments(u"", list), 1);
  const uint32_t expected[] = {Ip(192, 168, 0, 0), Ip(192, 168, 1, 0), Ip(192, 168, 2, 0),
                               Ip(192, 168, 3, 0)};
  for (int i = 0; i < 4; ++i) {
    Segment* s = Find(list, i + 1, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start, expected[i]) << i;
    EXPECT_EQ(s->mask, 0xFFFFFF00u);
    EXPECT_EQ(s->gateway, expected[i] + 1);
  }
}

// New segments keep spare room: 202 devices still get 256 addresses, 203 already get 512. The mask
// is the two's complement of the size, 256 giving ffffff00. Every count starts with a new list,
// because number 1 would otherwise be found again instead of allocated.
TEST(FindOrAllocateSegmentTest, BlockSizeByDeviceCount) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1, 256},     {202, 256},     {203, 512},     {456, 512},     {457, 1024},
      {1980, 2048}, {4012, 4096},   {8076, 8192},   {8077, 16384},  {32460, 32768}};
  for (const auto& [count, size] : cases) {
    SegmentList list;
    DiagnosticRecorder quiet;
    ReadSegments(u"", list);
    Segment* s = Find(list, 1, count);
    ASSERT_NE(s, nullptr) << count;
    EXPECT_EQ(s->size, size) << count;
    EXPECT_EQ(s->mask, ~size + 1) << count;
  }
  SegmentList list;
  DiagnosticRecorder diagnostics;
  ReadSegments(u"", list);
  // Drops the report line of the default range, so the empty text below shows that the refusal
  // itself writes nothing.
  diagnostics.Clear();
  EXPECT_EQ(FindOrAllocateSegment(list, 1, 32461), nullptr);
  EXPECT_EQ(diagnostics.text(), "");
}

// A segment that already has its number is filled further than a new one would be: 256 addresses
// take 253 devices, which leaves three for offset 0, offset 255 and the gateway.
TEST(FindOrAllocateSegmentTest, NumberedSegmentCapacityRule) {
  for (uint32_t count : {253u, 254u}) {
    SegmentList list;
    DiagnosticRecorder diagnostics;
    ReadSegments(NetItem("10.0.1.0", "10.0.2.0", 1).c_str(), list);
    diagnostics.Clear();
    Segment* s = FindOrAllocateSegment(list, 1, count);
    if (count == 253) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->gateway, Ip(10, 0, 1, 1)) << "missing NETGW becomes start + 1";
    } else {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(diagnostics.text(), "too much device in ip segment\r\n");
    }
  }
}

// Offset 0 stands for a device still to be numbered, any other value for a fixed address. The
// rising room number keeps the codes distinct.
DeviceGroup GroupOf(std::initializer_list<uint32_t> offsets) {
  DeviceGroup group;
  uint16_t room = 1;
  for (uint32_t offset : offsets) {
    DeviceEntry entry;
    entry.code = {1, 1, 1, 1, room++};
    entry.hostOffset = offset;
    group.devices.push_back(entry);
  }
  return group;
}

std::vector<uint32_t> Offsets(const DeviceGroup& group) {
  std::vector<uint32_t> out;
  for (const auto& d : group.devices) out.push_back(d.hostOffset);
  return out;
}

// Offset 0 is an edge, 1 the gateway, 3 reserved and 5 fixed, so the four open devices get 2, 4, 6
// and 7.
TEST(NumberHostsTest, SkipsBlockEdgesGatewayReservationsAndFixedOffsets) {
  Segment segment{Ip(10, 0, 0, 0), 512, ~512u + 1, Ip(10, 0, 0, 1), 1, {Ip(10, 0, 0, 3)}};
  DeviceGroup group = GroupOf({0, 5, 0, 0, 0});
  ASSERT_EQ(NumberHosts(segment, group), 1);
  EXPECT_EQ(Offsets(group), (std::vector<uint32_t>{2, 5, 4, 6, 7}));

  // Offsets 255 and 256 are block edges.
  Segment wide{Ip(10, 0, 0, 0), 512, ~512u + 1, Ip(10, 0, 0, 1), 1, {}};
  DeviceGroup full = GroupOf({});
  // Offsets 2 to 254 serve the first 253 devices; the last one has to step over 255 and 256 to
  // 257.
  for (int i = 0; i < 254; ++i) full.devices.push_back({{1, 1, 1, 1, uint16_t(i + 1)}, 0, u""});
  ASSERT_EQ(NumberHosts(wide, full), 1);
  EXPECT_EQ(full.devices[252].hostOffset, 254u);
  EXPECT_EQ(full.devices[253].hostOffset, 257u);
}

// The gateway lies 2305 addresses past the start of a segment of 256, so offset 1 stays free for a
// device.
TEST(NumberHostsTest, GatewayOutsideSegmentIsNotMarked) {
  Segment segment{Ip(10, 0, 0, 0), 256, 0xFFFFFF00, Ip(10, 0, 9, 1), 1, {}};
  DeviceGroup group = GroupOf({0});
  ASSERT_EQ(NumberHosts(segment, group), 1);
  EXPECT_EQ(group.devices[0].hostOffset, 1u);
}

// Offset 3 is the last address here and is still handed out: the edges are counted in steps of
// 256, not by the segment's own size.
TEST(NumberHostsTest, SmallSegmentLosesOnlyOffsetZero) {
  Segment segment{Ip(10, 0, 0, 0), 4, 0xFFFFFFFC, Ip(10, 0, 0, 1), 1, {}};
  DeviceGroup group = GroupOf({0, 0});
  ASSERT_EQ(NumberHosts(segment, group), 1);
  EXPECT_EQ(Offsets(group), (std::vector<uint32_t>{2, 3}));
}

// Two of the four devices get offsets 2 and 3. The third ends the run, so the fourth adds no
// second line.
TEST(NumberHostsTest, NoFreeOffsetFailsOnceForTheFirstDeviceLeft) {
  Segment segment{Ip(10, 0, 0, 0), 4, 0xFFFFFFFC, Ip(10, 0, 0, 1), 1, {}};
  DeviceGroup group = GroupOf({0, 0, 0, 0});
  DiagnosticRecorder diagnostics;
  EXPECT_EQ(NumberHosts(segment, group), 0);
  EXPECT_EQ(diagnostics.text(), "this should not happened\r\n");
}

// Cut to 16 bits, 70000 would become 4464. The segment has 131072 addresses, so the offset is
// valid and must come back unchanged.
TEST(NumberHostsTest, OffsetsBeyond65535DoNotWrap) {
  Segment segment{Ip(10, 0, 0, 0), 1u << 17, ~(1u << 17) + 1, Ip(10, 0, 0, 1), 1, {}};
  DeviceGroup group = GroupOf({70000, 0});
  ASSERT_EQ(NumberHosts(segment, group), 1);
  EXPECT_EQ(Offsets(group), (std::vector<uint32_t>{70000, 2}));
}

}  // namespace
}  // namespace tabrix
