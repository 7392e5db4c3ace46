/*
 * Checks how device names are put together from level names, suffixes, special names and the
 * hosts' own names, and how device records are sorted. The fixture fills one NamingState, through
 * settings text and through a list of installed devices, and composes names from it. The settings
 * and the installation may come in either order, and a later settings text acts on devices already
 * installed. Diagnostic lines are caught for the length of a test.
 */
#include "tabrix/engine/naming.h"

#include <gtest/gtest.h>

#include "tabrix/engine/device_groups.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;

// EXPECT_EQ only records the failure, so a number that does not parse still yields a code and the
// test runs on.
DeviceCode Code(const char16_t* text) {
  DeviceCode code;
  EXPECT_EQ(ParseDeviceNumber(text, &code), 1);
  return code;
}

// Naming over an installation of the given devices (own name after '=').
class NamingTest : public ::testing::Test {
 protected:
  void Install(std::initializer_list<std::u16string> devices) {
    GroupList groups;
    uint32_t offset = 2;
    for (const std::u16string& device : devices) {
      DeviceEntry entry;
      entry.code = Code(device.substr(0, 10).c_str());
      // A view, as into a loaded document: `devices` outlives the groups.
      if (device.size() > 11) entry.name = std::u16string_view(device).substr(11);
      entry.hostOffset = offset++;
      AddDevice(groups, 1, entry);
    }
    // All devices go into group 1, so groups[0] exists only when the list is not empty. The
    // segment must be set before the records are built, as their addresses count from its start.
    groups.groups[0].segment = &m_segment;
    BuildDeviceRecords(groups, m_naming);
  }
  std::string Name(const char16_t* code) { return ToUtf8(ComposeDeviceName(Code(code), m_naming)); }
  // Letters are raised in values as well as in tags, so "<a01>" and "false" reach the readers as
  // "<A01>" and "FALSE". Calls add up in m_naming; nothing is reset between them.
  void ReadSettings(const char* utf8) {
    std::u16string document = FromUtf8(utf8);
    for (char16_t& c : document) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);  // as loaded
    }
    ReadLevelNames(document.c_str(), m_naming);
    ReadSpecialNames(document.c_str(), m_naming);
    ReadSuffixNames(document.c_str(), m_naming);
    ReadSpecialSuffixes(document.c_str(), m_naming);
    ReadNameChain(document.c_str(), m_naming);
  }

  DiagnosticRecorder m_diagnostics;
  Segment m_segment{0xC0A80100, 256, 0xFFFFFF00, 0xC0A80101, 1, {}};
  NamingState m_naming;
};

TEST_F(NamingTest, ChainNamesLevelsWhoseHostExists) {
  // The digits split as type, area, building, floor, room: 1 01 02 03 005. The hosts of area 1,
  // building 2 and floor 3 are all installed, so each adds its part; a host's own name stops at
  // its own level.
  Install({u"4010101001", u"3010201001", u"2010203001", u"2010203002", u"1010203005"});
  EXPECT_EQ(Name(u"1010203005"), "1区2栋3层005分机");
  EXPECT_EQ(Name(u"2010203001"), "1区2栋3层主机");
  EXPECT_EQ(Name(u"2010203002"), "1区2栋3层主机存储机");
  EXPECT_EQ(Name(u"3010201001"), "1区2栋主机");
  EXPECT_EQ(Name(u"4010101001"), "1区主机");
}

TEST_F(NamingTest, NoHostsNoChain) {
  Install({u"1010203005"});
  EXPECT_EQ(Name(u"1010203005"), "005分机");
}

TEST_F(NamingTest, EmptyAreaLevelNameDropsAreaPart) {
  ReadSettings("<LEVELNAME><AREA></AREA></LEVELNAME>");
  // The area host is there, yet its number goes together with the emptied level name. No floor 3
  // host is installed, so that part is missing too.
  Install({u"4010101001", u"3010201001", u"1010201005"});
  EXPECT_EQ(Name(u"1010201005"), "2栋005分机");
}

TEST_F(NamingTest, OwnNamesWithChainOnAndOff) {
  Install({u"4010101001", u"3010201001", u"2010203001", u"1010203005=门卫"});
  EXPECT_EQ(Name(u"1010203005"), "1区2栋3层门卫分机");
  // The switch is read when a name is composed, so it takes effect without a new Install.
  ReadSettings("<NAMECHAIN>false</NAMECHAIN>");
  EXPECT_FALSE(m_naming.nameChain);
  EXPECT_EQ(Name(u"1010203005"), "门卫分机");
  EXPECT_EQ(Name(u"2010203001"), "1区2栋3层主机") << "no own name: the chain still applies";
}

TEST_F(NamingTest, HostOwnNameReplacesItsLevelPart) {
  Install({u"4010101001=东苑", u"1010101005"});
  EXPECT_EQ(Name(u"1010101005"), "东苑005分机");
}

TEST_F(NamingTest, SpecialNamesAndSuffixes) {
  // A suffix keyed by the floor host 2010203001 reaches the other devices of that floor, which is
  // why 005 ends in 门口机; 007 has an entry of its own.
  ReadSettings(
      "<SPECNAME><a01>东区</a01><B0102>会所</B0102><F010203>顶层</F010203>"
      "<R010203006>保安室</R010203006></SPECNAME>"
      "<SPECSUFFIX><2010203001>门口机</2010203001><1010203007>室内机</1010203007>"
      "<123>x</123></SPECSUFFIX>");
  Install({u"4010101001", u"3010201001", u"2010203001", u"1010203005", u"1010203006",
           u"1010203007"});
  EXPECT_EQ(Name(u"1010203005"), "东区会所顶层005门口机");
  EXPECT_EQ(Name(u"1010203006"), "东区会所顶层保安室门口机");
  EXPECT_EQ(Name(u"1010203007"), "东区会所顶层007室内机") << "own number sorts before the floor";
  ASSERT_EQ(m_naming.specialSuffixes.size(), 2u) << "a malformed key is passed over";
  // The document gives the type 2 key first, so type 1 in front shows that the entries were
  // sorted.
  EXPECT_EQ(m_naming.specialSuffixes[0].code.type, 1);
}

TEST_F(NamingTest, CommandAndManageDevices) {
  // Put in directly, without the reader: the key is the full number. Such a name stands alone,
  // while 5010101008 and 6010101001 fall back to suffix slots 5 and 6.
  m_naming.specialNames.push_back({u"5010101007", u"值班"});
  Install({u"5010101007", u"5010101008", u"6010101001"});
  EXPECT_EQ(Name(u"5010101007"), "值班");
  EXPECT_EQ(Name(u"5010101008"), "管理员");
  EXPECT_EQ(Name(u"6010101001"), "管理中心");
}

// The own name of a command or management device names that device alone:
// later devices keep the slot's text and the slot is unchanged.
TEST_F(NamingTest, OwnNameOfCommandDeviceDoesNotLeakIntoSuffixSlot) {
  Install({u"5010101001=保安亭", u"5010101002", u"6010101001=物业"});
  EXPECT_EQ(Name(u"5010101001"), "保安亭");
  EXPECT_EQ(Name(u"5010101002"), "管理员");
  EXPECT_EQ(Name(u"6010101001"), "物业");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[5]), "管理员");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[6]), "管理中心");
  // With the chain off, a type 5 device loses its own name to the slot's text, whereas a type 1
  // device keeps its own.
  ReadSettings("<NAMECHAIN>FALSE</NAMECHAIN>");
  EXPECT_EQ(Name(u"5010101001"), "管理员");
}

TEST_F(NamingTest, SettingsReadersKeepSlotsOfAbsentChildren) {
  // An empty child clears its slot (AREA, slot 4), while an absent one leaves the slot as it was
  // (slot 2).
  ReadSettings("<SUFFIXNAME><ROOM>室</ROOM><AREA></AREA></SUFFIXNAME><LEVELNAME></LEVELNAME>");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[1]), "室");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[2]), "主机");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[4]), "");
  EXPECT_EQ(m_diagnostics.text(), "");
  ReadSettings("<NAMECHAIN>x</NAMECHAIN>");
  EXPECT_EQ(m_diagnostics.text(),
            "the config is wrong, should not all level is empty\r\n"
            "the config is wrong, should not all level is empty\r\n");
  EXPECT_EQ(ToUtf8(m_naming.suffixNames[1]), "室");
}

TEST_F(NamingTest, LongTextsAreCut) {
  const std::string level(40, 'L');
  ReadSettings(("<LEVELNAME><AREA>" + level + "</AREA></LEVELNAME>").c_str());
  EXPECT_EQ(m_naming.levelNames[4].size(), 31u);
  // The host's own name takes the place of the level part, so the 31 L's do not show.
  Install({u"4010101001=" + std::u16string(40, u'H'), u"1010101005"});
  EXPECT_EQ(Name(u"1010101005"), std::string(33, 'H') + "005分机") << "a chain part holds 33";
}

TEST(BuildDeviceRecordsTest, BucketsByTypeSortedByBuildingFloorRoom) {
  DiagnosticRecorder diagnostics;
  Segment segment{0xC0A80100, 256, 0xFFFFFF00, 0xC0A80101, 1, {}};
  GroupList groups;
  for (const char16_t* text : {u"1010203005", u"2010203001", u"1010103009", u"1020101002"}) {
    DeviceEntry entry;
    ParseDeviceNumber(text, &entry.code);
    entry.hostOffset = 7;
    AddDevice(groups, 1, entry);
  }
  groups.groups[0].segment = &segment;
  NamingState naming;
  BuildDeviceRecords(groups, naming);
  std::string order;
  for (const auto& r : naming.records) order += ToUtf8(DeviceCodeText(r.code)) + " ";
  // Building is compared first and area does not decide: 1020101002 (building 1, floor 1) precedes
  // 1010103009 (building 1, floor 3), then comes building 2. The type 2 device follows all of type
  // 1.
  EXPECT_EQ(order, "1020101002 1010103009 1010203005 2010203001 ");
  EXPECT_EQ(naming.records[0].address, 0xC0A80107u);
  EXPECT_EQ(diagnostics.text(),
            "index 0 1 3 \nindex 1 2 1 \nafter resort\r\nindex 0 1 3 \nindex 1 2 1 \n");
}

}  // namespace
}  // namespace tabrix
