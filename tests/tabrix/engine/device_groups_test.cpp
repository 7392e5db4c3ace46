/*
 * Checks how devices are collected into groups, one group per segment number. ParseDeviceNumber
 * turns a ten-digit number into a code, AddDevice files an entry under its group,
 * ReadManualDevices takes devices with fixed addresses and checks them against segments read
 * beforehand, and ReadGeneratedDevices expands CLIENT ranges and single MANAGE and COMMAND
 * elements. Results are compared as one string of group numbers and codes, so the order of groups
 * and devices is part of what is tested.
 */
#include "tabrix/engine/device_groups.h"

#include <gtest/gtest.h>

#include "tabrix/engine/address_plan.h"
#include "tabrix/engine/naming.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;

// Writes "[number]" and then each code with a blank before it. A code is one digit of type, two
// each for area, building and floor, and three for the room: {1, 2, 3, 4, 5} reads 1020304005.
std::string Codes(const GroupList& groups) {
  std::string out;
  for (const auto& g : groups.groups) {
    out += "[" + std::to_string(g.number) + "]";
    for (const auto& d : g.devices) out += " " + ToUtf8(DeviceCodeText(d.code));
  }
  return out;
}

// In 10A0304X05 the area piece "0A" gives 0 and the room piece "X05" gives 0, yet the call
// succeeds; only the length, nine or eleven characters here, makes it fail.
TEST(ParseDeviceNumberTest, SplitsPiecesAndRefusesOtherLengths) {
  DeviceCode code;
  ASSERT_EQ(ParseDeviceNumber(u"1020304005", &code), 1);
  EXPECT_EQ(code, (DeviceCode{1, 2, 3, 4, 5}));
  ASSERT_EQ(ParseDeviceNumber(u"10A0304X05", &code), 1);
  EXPECT_EQ(code, (DeviceCode{1, 0, 3, 4, 0})) << "a piece converts only its leading digits";
  // Values no earlier call produced, to show that a refused number leaves the output untouched.
  code = {9, 9, 9, 9, 9};
  EXPECT_EQ(ParseDeviceNumber(u"102030400", &code), 0);
  EXPECT_EQ(ParseDeviceNumber(u"10203040050", &code), 0);
  EXPECT_EQ(code, (DeviceCode{9, 9, 9, 9, 9}));
}

TEST(AddDeviceTest, DuplicateCodeIsLeftOutOnlyInItsOwnGroup) {
  GroupList groups;
  DeviceEntry entry;
  entry.code = {1, 1, 1, 1, 1};
  EXPECT_EQ(AddDevice(groups, 1, entry), 1);
  EXPECT_EQ(AddDevice(groups, 1, entry), 0);
  EXPECT_EQ(AddDevice(groups, 2, entry), 1);
  // The total counts entries that were accepted, over all groups; the refused duplicate is not in
  // it.
  EXPECT_EQ(groups.total, 2);
  EXPECT_EQ(Codes(groups), "[1] 1010101001[2] 1010101001");
}

class ManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::u16string root =
        u"<NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID></NETITEM>"
        u"<NETITEM><NETSTART>10.0.2.0</NETSTART><NETEND>10.0.3.0</NETEND><IPID>2</IPID></NETITEM>";
    ASSERT_EQ(ReadSegments(root.c_str(), m_segments), 1);
    // Reading the segments wrote its report lines; without this they would stand in front of the
    // text each test compares.
    m_diagnostics.Clear();
  }
  static std::u16string Manual(const char* code, int number, const char* address,
                               const char* name = "") {
    return FromUtf8(std::string("<MANUAL><TERMCODE>") + code + "</TERMCODE><IPID>" +
                    std::to_string(number) + "</IPID><IPADDR>" + address +
                    "</IPADDR><NAME>" + name + "</NAME></MANUAL>");
  }
  DiagnosticRecorder m_diagnostics;
  SegmentList m_segments;
  GroupList m_groups;
};

TEST_F(ManualTest, FailureRowsEmitTheirGbkText) {
  struct Case {
    const char* name;
    std::u16string root;
    std::string utf8;  // the text, for the reader
    std::string gbk;
  } cases[] = {
      {"unknown segment", Manual("1010101001", 3, "10.0.1.5"), "指定的网段不存在",
       "\xD6\xB8\xB6\xA8\xB5\xC4\xCD\xF8\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA\r\n"},
      {"segment above 255", Manual("1010101001", 257, "10.0.1.5"), "指定的网段不存在",
       "\xD6\xB8\xB6\xA8\xB5\xC4\xCD\xF8\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA\r\n"},
      {"address outside", Manual("1010101001", 1, "10.0.2.0"), "网址不在指定的网段内",
       "\xCD\xF8\xD6\xB7\xB2\xBB\xD4\xDA\xD6\xB8\xB6\xA8\xB5\xC4\xCD\xF8\xB6\xCE\xC4\xDA\r\n"},
      {"same address twice",
       Manual("1010101001", 1, "10.0.1.5") + Manual("1010101002", 1, "10.0.1.5"), "IP指定冲突",
       "IP\xD6\xB8\xB6\xA8\xB3\xE5\xCD\xBB\r\n"},
      {"two at the segment start",
       Manual("1010101001", 1, "10.0.1.0") + Manual("1010101002", 1, "10.0.1.0"), "IP指定冲突",
       "IP\xD6\xB8\xB6\xA8\xB3\xE5\xCD\xBB\r\n"},
      {"short TERMCODE", Manual("101010100", 1, "10.0.1.5"), "房号指定出错",
       "\xB7\xBF\xBA\xC5\xD6\xB8\xB6\xA8\xB3\xF6\xB4\xED\r\n"},
  };
  for (const Case& c : cases) {
    m_diagnostics.Clear();
    GroupList groups;
    EXPECT_EQ(ReadManualDevices(c.root.c_str(), m_segments, groups), 0) << c.name;
    EXPECT_EQ(m_diagnostics.text(), c.gbk) << c.name << " (" << c.utf8 << ")";
  }
}

// Codes and addresses are compared within one segment only. The repeated code in segment 1 is
// dropped without a message and without failing the read.
TEST_F(ManualTest, SameAddressOrCodeInOtherSegmentsIsKept) {
  const std::u16string root = Manual("1010101001", 1, "10.0.1.5", "甲") +
                              Manual("1010101001", 2, "10.0.2.5") +
                              Manual("1010101001", 1, "10.0.1.6") +  // same code: left out
                              Manual("1010101002", 2, "10.0.2.0");
  ASSERT_EQ(ReadManualDevices(root.c_str(), m_segments, m_groups), 1);
  EXPECT_EQ(Codes(m_groups), "[1] 1010101001[2] 1010101001 1010101002");
  EXPECT_EQ(m_groups.groups[0].devices[0].hostOffset, 5u);
  EXPECT_EQ(m_groups.groups[0].devices[0].name, u"甲");
  EXPECT_EQ(m_groups.groups[1].devices[0].name, u"") << "empty NAME means no own name";
  EXPECT_EQ(m_groups.groups[1].devices[1].hostOffset, 0u) << "start address is numbered later";
  EXPECT_EQ(m_diagnostics.text(), "");
}

// Each floor lists its two hosts (type 2) before its rooms (type 1). The first CLIENT gives 2
// areas x 2 floors x 5 devices = 20, the second, without hosts, 2 x 2 x 3 = 12, together 32.
TEST(ReadGeneratedDevicesTest, ClientOrderAndCarriedRanges) {
  GroupList groups;
  NamingState naming;
  const std::u16string root =
      u"<CLIENT><AB>1</AB><AE>2</AE><FB>1</FB><FE>2</FE><RB>1</RB><RE>3</RE>"
      u"<FLOORHOST></FLOORHOST></CLIENT><CLIENT><IPID>2</IPID></CLIENT>";
  ReadGeneratedDevices(root.c_str(), groups, naming);
  const std::string area1 =
      " 2010101001 2010101002 1010101001 1010101002 1010101003"
      " 2010102001 2010102002 1010102001 1010102002 1010102003";
  const std::string area2 =
      " 2020101001 2020101002 1020101001 1020101002 1020101003"
      " 2020102001 2020102002 1020102001 1020102002 1020102003";
  // The second CLIENT repeats the ranges; host flags are its own.
  const std::string rooms2 =
      " 1010101001 1010101002 1010101003 1010102001 1010102002 1010102003"
      " 1020101001 1020101002 1020101003 1020102001 1020102002 1020102003";
  EXPECT_EQ(Codes(groups), "[1]" + area1 + area2 + "[2]" + rooms2);
  EXPECT_EQ(groups.total, 32);
}

// The host pair of the area comes before the building loop, so it survives the empty range 2 to 1,
// while BUILDHOST yields nothing. MANAGE becomes type 6 and COMMAND type 5, with ID as the room
// number. The COMMAND without IPID adds neither a device nor a name.
TEST(ReadGeneratedDevicesTest, HostPairsManageAndCommand) {
  GroupList groups;
  NamingState naming;
  const std::u16string root =
      u"<CLIENT><BB>2</BB><BE>1</BE><AREAHOST></AREAHOST><BUILDHOST></BUILDHOST></CLIENT>"
      u"<MANAGE><IPID>3</IPID><ID>4</ID></MANAGE>"
      u"<COMMAND><IPID>3</IPID><ID>7</ID><NAME>值班</NAME></COMMAND>"
      u"<COMMAND><ID>8</ID><NAME>无号</NAME></COMMAND>";
  ReadGeneratedDevices(root.c_str(), groups, naming);
  // An empty building range stops everything below the area.
  EXPECT_EQ(Codes(groups), "[1] 4010101001 4010101002[3] 6010101004 5010101007");
  ASSERT_EQ(naming.specialNames.size(), 1u);
  EXPECT_EQ(naming.specialNames[0].key, u"5010101007");
  EXPECT_EQ(naming.specialNames[0].name, u"值班");
}

}  // namespace
}  // namespace tabrix
