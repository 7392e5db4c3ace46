// RunEngine(EngineResult&): the plan it hands back and, for every
// cause of failure, the structured record of where the run stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tabrix/engine/engine_run.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;
using testing::DocumentBytes;
using testing::FileExists;
using testing::ReadFile;
using test_support::ScratchFolder;
using testing::WriteFile;

// Packs the octets with the first one on top, the form the plan uses: Ip(10, 0, 1, 0) is
// 0x0A000100. Each part must stay within 0 to 255, or it spills into its neighbour.
constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

std::string NetItem(const char* start, const char* end, int number) {
  return std::string("<NETITEM><NETSTART>") + start + "</NETSTART><NETEND>" + end +
         "</NETEND><IPID>" + std::to_string(number) + "</IPID></NETITEM>";
}

// The NAME element is written even when the name is empty. An address equal to the segment start
// asks the engine to choose one.
std::string Manual(const char* code, int number, const char* address, const char* name = "") {
  return std::string("<MANUAL><TERMCODE>") + code + "</TERMCODE><IPID>" + std::to_string(number) +
         "</IPID><IPADDR>" + address + "</IPADDR><NAME>" + name + "</NAME></MANUAL>";
}

// Names and settings in the engine outlive a run and are shared by the whole process, so they are
// put back after each test. The folder member is entered on construction, before a test body uses
// a relative name.
class EngineResultTest : public ::testing::Test {
 protected:
  void TearDown() override { RestoreEngineDefaults(); }
  // Hands back the plan and keeps the return value in m_returned. It neither restores the defaults
  // nor removes an old dump, so a test that runs more than once must see to that itself.
  EngineResult Run(const std::string& utf8) {
    WriteFile("test.xml", DocumentBytes(utf8));
    EngineResult result;
    m_returned = RunEngine(result);
    return result;
  }
  ScratchFolder m_folder{ScratchFolder::Enter::kYes};
  DiagnosticRecorder m_diagnostics;
  int m_returned = -1;
};

// One document covers the ways to get an address: group 1 has a fixed segment with two manual
// rows, while group 2 has no NETITEM and must be carved from the range numbered 0.
TEST_F(EngineResultTest, SuccessHandsBackSegmentsBlocksReservationsAndDevices) {
  const EngineResult result = Run(
      "<TABRIX>" + NetItem("10.0.1.0", "10.0.2.0", 1) + NetItem("10.0.4.0", "10.0.8.0", 0) +
      "<IPRESERVED><ADDR>10.0.1.7</ADDR><IPID>1</IPID></IPRESERVED>" +
      Manual("1010101001", 1, "10.0.1.9", "门卫") + Manual("1010101002", 1, "10.0.1.0") +
      "<CLIENT><IPID>2</IPID><RE>2</RE></CLIENT></TABRIX>");
  ASSERT_EQ(m_returned, 1);
  ASSERT_TRUE(result.succeeded);
  EXPECT_EQ(result.failure.kind, EngineFailureKind::kNone);

  ASSERT_EQ(result.segments.size(), 2u);
  const PlannedSegment& first = result.segments[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.start, Ip(10, 0, 1, 0));
  EXPECT_EQ(first.size, 256u);
  EXPECT_EQ(first.mask, Ip(255, 255, 255, 0));
  EXPECT_EQ(first.gateway, Ip(10, 0, 1, 1)) << "no NETGW: start + 1";
  // An index of the NETITEM elements, counted from 0; a carved segment comes from no such numbered
  // element and has -1.
  EXPECT_EQ(first.netItem, 0);
  EXPECT_EQ(first.reserved, std::vector<uint32_t>{Ip(10, 0, 1, 7)});
  const PlannedSegment& carved = result.segments[1];
  EXPECT_EQ(carved.number, 2);
  EXPECT_EQ(carved.start, Ip(10, 0, 4, 0));
  EXPECT_EQ(carved.netItem, -1) << "carved from free space";

  // 10.0.4.0/22 less the /24 carved for group 2.
  ASSERT_EQ(result.freeBlocks.size(), 2u);
  // The range of 1024 addresses loses 256 at its start. The other 768 are kept as blocks of 256
  // and 512, each starting at a multiple of its own size.
  EXPECT_EQ(result.freeBlocks[0].start, Ip(10, 0, 5, 0));
  EXPECT_EQ(result.freeBlocks[0].size, 256u);
  EXPECT_EQ(result.freeBlocks[1].start, Ip(10, 0, 6, 0));
  EXPECT_EQ(result.freeBlocks[1].size, 512u);

  ASSERT_EQ(result.groups.size(), 2u);
  const PlannedGroup& fixed = result.groups[0];
  EXPECT_EQ(fixed.number, 1);
  // This is an index into result.segments, not the segment's number: group 1 points to entry 0.
  EXPECT_EQ(fixed.segment, 0);
  ASSERT_EQ(fixed.devices.size(), 2u);
  EXPECT_EQ(fixed.devices[0].address, Ip(10, 0, 1, 9));
  // The manual field is the position of the MANUAL element, from 0. Devices made from CLIENT
  // ranges carry -1.
  EXPECT_EQ(fixed.devices[0].manual, 0);
  // The suffix for this kind of device is added to the name given in the document.
  EXPECT_EQ(ToUtf8(fixed.devices[0].name), "门卫分机");
  EXPECT_EQ(fixed.devices[1].address, Ip(10, 0, 1, 2)) << "the segment start is numbered";
  EXPECT_EQ(fixed.devices[1].manual, 1);
  const PlannedGroup& generated = result.groups[1];
  EXPECT_EQ(generated.segment, 1);
  ASSERT_EQ(generated.devices.size(), 2u);
  EXPECT_EQ(generated.devices[1].manual, -1);
  // The five parts are those of the printed code 1010101002, split as 1, 01, 01, 01, 002.
  EXPECT_EQ(generated.devices[1].code, (DeviceCode{1, 1, 1, 1, 2}));
  // In the carved segment .0 is the start and .1 the gateway, so the two devices get .2 and .3.
  EXPECT_EQ(generated.devices[1].address, Ip(10, 0, 4, 3));
}

// Both entry points must write the same dump and the same diagnostics. The defaults are restored
// and the recorder cleared in between, because settings from the first run and its recorded text
// would otherwise reach the second. The first dump is read before the second run replaces it.
TEST_F(EngineResultTest, ResultDoesNotChangeTheRun) {
  const std::string document = DocumentBytes(testing::kEveryElementDocument);
  WriteFile("test.xml", document);
  ASSERT_EQ(GenerateConfigTable(), 1);
  const std::string plain = ReadFile("tabrix.txt");
  const std::string plainDiagnostics = m_diagnostics.text();
  RestoreEngineDefaults();
  m_diagnostics.Clear();
  EngineResult result;
  ASSERT_EQ(RunEngine(result), 1);
  EXPECT_EQ(ReadFile("tabrix.txt"), plain);
  EXPECT_EQ(m_diagnostics.text(), plainDiagnostics);
}

// The root and element fields are indexes from 0, and element is -1 with an empty field when no
// single element is at fault. The segment field holds the number asked for, even if no such
// segment exists. The manuals list has the indexes of the MANUAL rows concerned.
struct FailureCase {
  const char* name;
  std::string document;
  EngineFailureKind kind;
  int root;
  int element;
  const char* field;
  int32_t segment;
  std::vector<int> manuals;
};

// Several rows put a sound element first, so that the faulty one has index 1 and a record that
// always said 0 would fail. With MANUAL rows in two roots, the index runs on: the only row of the
// second root is element 1. In the last row 200 areas, 100 buildings and 100 floors ask for
// 2,000,000 devices, above the limit of 1048576.
TEST_F(EngineResultTest, EveryFailureCauseGivesItsRecord) {
  const std::string segment1 = NetItem("10.0.1.0", "10.0.2.0", 1);
  const FailureCase cases[] = {
      {"end below start",
       "<TABRIX>" + segment1 + NetItem("10.0.3.0", "10.0.2.0", 2) + Manual("1010101001", 1, "10.0.1.5") +
           Manual("1010101002", 2, "10.0.3.5") + "</TABRIX>",
       EngineFailureKind::kSegmentEndBelowStart, 0, 1, "NETEND", 2, {1}},
      {"reservation without segment",
       "<TABRIX>" + segment1 + "<IPRESERVED><ADDR>10.0.1.3</ADDR><IPID>4</IPID></IPRESERVED></TABRIX>",
       EngineFailureKind::kReservationNoSegment, 0, 0, "IPID", 4, {}},
      {"reservation in free space",
       "<TABRIX>" + NetItem("10.0.0.0", "10.0.4.0", 0) +
           "<IPRESERVED><ADDR>10.0.1.3</ADDR><IPID>0</IPID></IPRESERVED></TABRIX>",
       EngineFailureKind::kReservationInFreeSpace, 0, 0, "IPID", 0, {}},
      {"reservation outside",
       "<TABRIX>" + segment1 + "<IPRESERVED><ADDR>10.0.1.3</ADDR><IPID>1</IPID></IPRESERVED>"
           "<IPRESERVED><ADDR>10.0.2.0</ADDR><IPID>1</IPID></IPRESERVED></TABRIX>",
       EngineFailureKind::kReservationOutside, 0, 1, "ADDR", 1, {}},
      {"manual without segment",
       "<TABRIX>" + segment1 + Manual("1010101001", 1, "10.0.1.5") +
           Manual("1010101002", 3, "10.0.1.6") + "</TABRIX>",
       EngineFailureKind::kManualNoSegment, 0, 1, "IPID", 3, {1}},
      {"manual outside its segment",
       "<TABRIX>" + segment1 + Manual("1010101001", 1, "10.0.2.5") + "</TABRIX>",
       EngineFailureKind::kManualOutsideSegment, 0, 0, "IPADDR", 1, {0}},
      {"manual address taken, counted over root elements",
       "<TABRIX>" + segment1 + Manual("1010101001", 1, "10.0.1.5") + "</TABRIX><TABRIX>" +
           Manual("1010101002", 1, "10.0.1.5") + "</TABRIX>",
       EngineFailureKind::kManualAddressTaken, 1, 1, "IPADDR", 1, {0, 1}},
      {"manual bad TERMCODE",
       "<TABRIX>" + segment1 + Manual("10101010", 1, "10.0.1.5") + "</TABRIX>",
       EngineFailureKind::kManualBadTermCode, 0, 0, "TERMCODE", 1, {0}},
      {"group without room",
       "<TABRIX>" + NetItem("10.0.1.0", "10.0.1.8", 1) + "<CLIENT><RE>8</RE></CLIENT></TABRIX>",
       EngineFailureKind::kGroupNoRoom, 0, -1, "", 1, {}},
      {"group without free block",
       "<TABRIX>" + NetItem("10.0.0.0", "10.0.0.128", 0) + "<CLIENT><IPID>2</IPID></CLIENT></TABRIX>",
       EngineFailureKind::kGroupNoFreeBlock, 0, -1, "", 2, {}},
      {"too many devices",
       "<TABRIX><CLIENT><AE>200</AE><BE>100</BE><FE>100</FE></CLIENT></TABRIX>",
       EngineFailureKind::kTooManyDevices, 0, -1, "", 0, {}},
  };
  for (const FailureCase& c : cases) {
    // Needed in each pass, since the fixture restores the defaults only at the end of the test.
    RestoreEngineDefaults();
    const EngineResult result = Run(c.document);
    EXPECT_EQ(m_returned, 0) << c.name;
    EXPECT_FALSE(result.succeeded) << c.name;
    EXPECT_EQ(result.failure.kind, c.kind) << c.name;
    EXPECT_EQ(result.failure.root, c.root) << c.name;
    EXPECT_EQ(result.failure.element, c.element) << c.name;
    EXPECT_EQ(result.failure.field, c.field) << c.name;
    EXPECT_EQ(result.failure.segment, c.segment) << c.name;
    EXPECT_EQ(result.failure.manuals, c.manuals) << c.name;
    // The rows share one folder, so a dump written by one failing run would also show up in the
    // rows after it.
    EXPECT_FALSE(FileExists("tabrix.txt")) << c.name;
  }
}

TEST_F(EngineResultTest, OverlapNamesBothSegmentsAndTheSharedRange) {
  const EngineResult result =
      Run("<TABRIX>" + NetItem("10.0.1.0", "10.0.3.0", 1) + NetItem("10.0.2.128", "10.0.4.0", 5) +
          NetItem("10.0.9.0", "10.0.10.0", 2) + Manual("1010101001", 5, "10.0.2.130") +
          Manual("1010101002", 2, "10.0.9.5") + Manual("1010101003", 1, "10.0.1.5") + "</TABRIX>");
  ASSERT_EQ(result.failure.kind, EngineFailureKind::kSegmentsOverlap);
  // The element is the later of the two items, the one for segment 5, while segment holds the
  // number of the earlier one.
  EXPECT_EQ(result.failure.element, 1);
  EXPECT_EQ(result.failure.segment, 1);
  EXPECT_EQ(result.failure.otherSegment, 5);
  EXPECT_EQ(result.failure.rangeFirst, Ip(10, 0, 2, 128));
  EXPECT_EQ(result.failure.rangeLast, Ip(10, 0, 2, 255));
  // Row 0 lies in segment 5 and row 2 in segment 1; row 1 uses segment 2, which takes no part in
  // the overlap.
  EXPECT_EQ(result.failure.manuals, (std::vector<int>{0, 2})) << "the rows of both segments";
  EXPECT_EQ(m_diagnostics.text().find("netaddr is overlap\r\n") != std::string::npos, true);
}

TEST_F(EngineResultTest, GroupWithoutRoomGivesCapacityAndNeed) {
  const EngineResult result =
      Run("<TABRIX>" + NetItem("10.0.1.0", "10.0.1.8", 1) + "<CLIENT><RE>8</RE></CLIENT></TABRIX>");
  ASSERT_EQ(result.failure.kind, EngineFailureKind::kGroupNoRoom);
  // An index into the groups, so 0 stands for the group with number 1.
  EXPECT_EQ(result.failure.group, 0);
  EXPECT_EQ(result.failure.devices, 8u);
  EXPECT_EQ(result.failure.capacity, 8u);
  EXPECT_EQ(result.failure.needed, 9u);
  ASSERT_EQ(result.segments.size(), 1u) << "the plan as far as it got";
  EXPECT_EQ(result.segments[0].number, 1);
}

// Covers the two ends of a run, reading the document and writing the dump; both records name the
// path concerned.
TEST_F(EngineResultTest, MissingDocumentAndUnwritableDump) {
  EngineResult result;
  EXPECT_EQ(RunEngine(result), 0);
  EXPECT_EQ(result.failure.kind, EngineFailureKind::kDocumentUnreadable);
  EXPECT_EQ(result.failure.path, "test.xml");

  // A folder where tabrix.txt should go: the dump cannot replace it.
  std::filesystem::create_directory("tabrix.txt");
  // A file inside keeps the folder from being empty, so a simple remove cannot clear it out of the
  // way. The last check shows that it survived.
  WriteFile("tabrix.txt/keep", "x");
  // An empty root is enough to get through planning, so the failure comes from writing the dump.
  result = Run("<TABRIX></TABRIX>");
  EXPECT_EQ(m_returned, 0);
  EXPECT_EQ(result.failure.kind, EngineFailureKind::kDumpNotWritten);
  EXPECT_EQ(result.failure.path, "tabrix.txt");
  EXPECT_NE(result.failure.reason.find("tabrix.txt"), std::string::npos) << result.failure.reason;
  EXPECT_EQ(ReadFile("tabrix.txt/keep"), "x");
}

}  // namespace
}  // namespace tabrix
