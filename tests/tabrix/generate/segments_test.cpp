/*
 * Checks how the rows of a device table are gathered into network segments. Each row's ip, mask
 * and gateway lead to a start, an end and a gateway, and rows that agree in all three share one
 * segment. Derivation fills the list first; looking up a row's segment id then searches that list,
 * so the two must use the same table to give a useful answer. Ids count from 1 in order of first
 * appearance.
 */
#include "tabrix/generate/segments.h"

#include <gtest/gtest.h>

#include "tabrix/generate/address_text.h"
#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;

testing::RowText Row(std::string ip, std::string mask, std::string gateway) {
  // The counter runs on across tests, so each row gets its own ten-digit number, starting at
  // 1000000001, and no two rows clash by number.
  static int next = 0;
  return {std::to_string(1000000000 + ++next), "", std::move(ip), std::move(mask), std::move(gateway)};
}

std::string Text(std::uint32_t value) { return ToUtf8(AddressText(value)); }

TEST(SegmentsTest, StartAndEndOfOneSegmentPerRow) {
  struct Case {
    const char* ip;
    const char* mask;
    const char* start;
    const char* end;
  };
  const std::vector<Case> cases = {
      {"192.168.1.10", "255.255.255.0", "192.168.1.0", "192.168.2.0"},
      {"10.0.0.5", "255.0.0.0", "10.0.0.0", "11.0.0.0"},
      {"172.16.5.9", "255.255.0.0", "172.16.0.0", "172.17.0.0"},
      {"192.168.1.10", "255.255.255.254", "192.168.1.10", "192.168.1.12"},
      {"192.168.1.10", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
      {"255.255.255.7", "255.255.255.0", "255.255.255.0", "0.0.0.0"},
      {"192.168.1.10", "255.0.255.0", "192.0.1.0", "192.255.2.0"},
  };
  for (const Case& c : cases) {
    const DeviceTable table = MakeTable({Row(c.ip, c.mask, "10.0.0.1")});
    NetItemList segments;
    DeriveSegments(table, segments);
    ASSERT_EQ(segments.Size(), 1) << c.ip << "/" << c.mask;
    EXPECT_EQ(Text(segments.Items()[0].Start()), c.start) << c.ip << "/" << c.mask;
    EXPECT_EQ(Text(segments.Items()[0].End()), c.end) << c.ip << "/" << c.mask;
    EXPECT_EQ(Text(segments.Items()[0].gateway), "10.0.0.1");
  }
}

// The gateway is part of what identifies a segment, so the third row opens segment 2 although its
// range equals that of segment 1.
TEST(SegmentsTest, DifferentGatewayMakesASecondSegmentWithSameRange) {
  const DeviceTable table = MakeTable({Row("192.168.1.10", "255.255.255.0", "192.168.1.1"),
                                       Row("192.168.1.20", "255.255.255.0", "192.168.1.1"),
                                       Row("192.168.1.30", "255.255.255.0", "192.168.1.254")});
  NetItemList segments;
  DeriveSegments(table, segments);
  ASSERT_EQ(segments.Size(), 2);
  EXPECT_EQ(segments.Items()[0].IPID, 1);
  EXPECT_EQ(segments.Items()[1].IPID, 2);
  EXPECT_EQ(segments.Items()[1].Start(), segments.Items()[0].Start());
  EXPECT_EQ(segments.Items()[1].End(), segments.Items()[0].End());
  EXPECT_EQ(SegmentIdOfRow(table, 0, segments), 1);
  EXPECT_EQ(SegmentIdOfRow(table, 1, segments), 1);
  EXPECT_EQ(SegmentIdOfRow(table, 2, segments), 2);
}

TEST(SegmentsTest, NumberedInOrderOfFirstRowWithoutGaps) {
  std::vector<testing::RowText> rows;
  for (int i = 0; i < 6; ++i)
    rows.push_back(Row("10.0." + std::to_string(i % 2) + "." + std::to_string(10 + i), "255.255.255.0",
                       "10.0." + std::to_string(i % 2) + ".1"));
  rows.push_back(Row("10.0.7.10", "255.255.255.0", "10.0.7.1"));
  rows.push_back(Row("10.0.0.99", "255.255.255.0", "10.0.0.1"));
  // Texts that differ but parse to one address share a segment.
  rows.push_back(Row("10.1", "255.0.0.0", "10.0.0.1"));
  rows.push_back(Row("10.0.0.2", "255.0.0.0", "10.0.0.1"));
  const DeviceTable table = MakeTable(rows);
  NetItemList segments;
  DeriveSegments(table, segments);
  ASSERT_EQ(segments.Size(), 4);
  const std::vector<int> expected = {1, 2, 1, 2, 1, 2, 3, 1, 4, 4};
  for (int r = 0; r < table.RowCount(); ++r) EXPECT_EQ(SegmentIdOfRow(table, r, segments), expected[r]) << r;
  for (int i = 0; i < segments.Size(); ++i) EXPECT_EQ(segments.Items()[i].IPID, i + 1);
}

TEST(SegmentsTest, DerivationReplacesTheListAndUnknownRowGivesZero) {
  NetItemList segments;
  DeriveSegments(MakeTable({Row("10.0.0.5", "255.0.0.0", "10.0.0.1"), Row("11.0.0.5", "255.0.0.0", "11.0.0.1")}),
                 segments);
  const DeviceTable table = MakeTable({Row("12.0.0.5", "255.0.0.0", "12.0.0.1")});
  // The list still describes the other table, so no segment matches. Ids start at 1, which leaves
  // 0 free to mean "none".
  EXPECT_EQ(SegmentIdOfRow(table, 0, segments), 0);
  DeriveSegments(table, segments);
  // One segment, not three: deriving again drops the old entries and restarts the ids at 1.
  ASSERT_EQ(segments.Size(), 1);
  EXPECT_EQ(Text(segments.Items()[0].Start()), "12.0.0.0");
  EXPECT_EQ(SegmentIdOfRow(table, 0, segments), 1);
}

}  // namespace
}  // namespace tabrix
