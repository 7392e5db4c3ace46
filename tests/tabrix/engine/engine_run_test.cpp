/*
 * Runs the engine inside the test process and compares its return value, its dump and its
 * diagnostics with exact expectations. A test writes test.xml into a scratch folder, starts the
 * run and reads tabrix.txt back. Names and settings in the engine outlast a run, so the defaults
 * are restored around tests, and between runs where carried-over state would disturb the result. A
 * failing run has to leave an earlier dump as it was, which many tests check with a marker text.
 * The last two tests stand outside the fixture and do its set-up by hand, to show that cut and
 * huge documents still come to an end.
 */
#include "tabrix/engine/engine_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;
using testing::DocumentBytes;
using testing::DumpAsUtf8;
using testing::FileExists;
using testing::ReadFile;
using test_support::ScratchFolder;
using testing::WriteFile;

// The dumped flag tells a dump that was not written from one that is empty.
struct RunResult {
  int result = -1;
  bool dumped = false;
  std::string dump;  // UTF-8, CR LF kept
  std::string diagnostics;
};

// The defaults are restored before a test as well as after it, because other tests in the same
// process may have changed them.
class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreEngineDefaults(); }
  void TearDown() override { RestoreEngineDefaults(); }

  // Takes UTF-8 so that the documents stay readable in the source. Two calls in one test share
  // engine state, since the defaults are not restored in between.
  RunResult Run(const std::string& documentUtf8) {
    WriteFile("test.xml", DocumentBytes(documentUtf8));
    return RunAsIs();
  }
  // Runs on whatever test.xml is there, including none.
  RunResult RunAsIs() {
    // With the old dump gone, dumped can only mean that this run wrote one. Tests that check
    // whether an old dump survives must therefore call GenerateConfigTable directly.
    std::filesystem::remove("tabrix.txt");
    // A recorder per call keeps the text of earlier runs out of this result.
    DiagnosticRecorder diagnostics;
    RunResult r;
    r.result = GenerateConfigTable();
    r.dumped = FileExists("tabrix.txt");
    if (r.dumped) r.dump = DumpAsUtf8(ReadFile("tabrix.txt"));
    r.diagnostics = diagnostics.text();
    return r;
  }

  ScratchFolder m_folder{ScratchFolder::Enter::kYes};
};

// The NAMECHAIN setting stands behind the root element, not inside it. Both manual rows have an
// empty name, so the dump shows their numbers, 001 and 002.
constexpr char kWorkedExample[] =
    "<TABRIX>\n"
    "<NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0</NETEND>"
    "<NETGW>192.168.1.1</NETGW><IPID>1</IPID></NETITEM>\n"
    "<MANUAL><TERMCODE>1010101001</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.10</IPADDR>"
    "<NAME></NAME></MANUAL>\n"
    "<MANUAL><TERMCODE>1010101002</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.11</IPADDR>"
    "<NAME></NAME></MANUAL>\n"
    "</TABRIX>\n"
    "<NAMECHAIN>TRUE</NAMECHAIN>\n";

// The one test here that compares the raw bytes of the dump; the others go through DumpAsUtf8 and
// would not see a wrong mark or byte order.
TEST_F(EngineRunTest, WorkedExampleByteForByte) {
  WriteFile("test.xml", DocumentBytes(kWorkedExample));
  DiagnosticRecorder diagnostics;
  ASSERT_EQ(GenerateConfigTable(), 1);
  const std::u16string lines =
      u"total 1 lan area 2 term\r\n"
      u"\tseg 1 lan area 2 term mask\r\n"
      u"\tgateway 192.168.1.1 mask 255.255.255.0\r\n"
      u"001分机ip 192.168.1.10 code 1010101001\r\n"
      u"002分机ip 192.168.1.11 code 1010101002\r\n";
  std::string expected = "\xFF\xFE";
  // Writes the low byte first by hand, so the expectation does not depend on the machine: U+5206
  // becomes 06 52.
  for (char16_t c : lines) {
    expected.push_back(static_cast<char>(c & 0xFF));
    expected.push_back(static_cast<char>(c >> 8));
  }
  const std::string first = ReadFile("tabrix.txt");
  EXPECT_EQ(first, expected);
  // The whole text is compared, so the order of the messages counts, and so do their line ends,
  // which are CR LF in some and LF alone in others.
  EXPECT_EQ(diagnostics.text(),
            "the config is wrong, should not all level is empty\r\n"
            "the config is wrong, should not all level is empty\r\n"
            "Seg start c0a80100 size 256 mask ffffff00 1\n"
            "index 0 1 2 \nafter resort\r\nindex 0 1 2 \n");
  // The defaults are not restored here, so this also shows that what the first run leaves behind
  // does not alter the dump.
  ASSERT_EQ(GenerateConfigTable(), 1);
  EXPECT_EQ(ReadFile("tabrix.txt"), first) << "a second run writes the same bytes";
}

struct DumpCase {
  const char* name;
  const char* document;
  const char* dump;
};

TEST_F(EngineRunTest, DocumentsAndTheirDumps) {
  const DumpCase cases[] = {
      {"default free range, three groups",
       "<TABRIX><CLIENT><RE>2</RE></CLIENT><CLIENT><IPID>2</IPID><RE>1</RE></CLIENT>"
       "<MANAGE><IPID>3</IPID><ID>1</ID></MANAGE></TABRIX>",
       "total 3 lan area 4 term\r\n"
       "\tseg 1 lan area 2 term mask\r\n"
       "\tgateway 192.168.0.1 mask 255.255.255.0\r\n"
       "001分机ip 192.168.0.2 code 1010101001\r\n"
       "002分机ip 192.168.0.3 code 1010101002\r\n"
       "\tseg 2 lan area 1 term mask\r\n"
       "\tgateway 192.168.1.1 mask 255.255.255.0\r\n"
       "001分机ip 192.168.1.2 code 1010101001\r\n"
       "\tseg 3 lan area 1 term mask\r\n"
       "\tgateway 192.168.2.1 mask 255.255.255.0\r\n"
       "管理中心ip 192.168.2.2 code 6010101001\r\n"},
      {"lower-case tags, reservation, level names inside the root",
       "<tabrix><levelname><floor>F</floor></levelname>"
       "<netitem><netstart>10.0.0.0</netstart><netend>10.0.1.0</netend><ipid>1</ipid></netitem>"
       "<ipreserved><addr>10.0.0.2</addr><ipid>1</ipid></ipreserved>"
       "<client><fb>3</fb><fe>3</fe><floorhost></floorhost></client></tabrix>",
       "total 1 lan area 3 term\r\n"
       "\tseg 1 lan area 3 term mask\r\n"
       "\tgateway 10.0.0.1 mask 255.255.255.0\r\n"
       "3F主机ip 10.0.0.3 code 2010103001\r\n"
       "3F主机存储机ip 10.0.0.4 code 2010103002\r\n"
       "3F001分机ip 10.0.0.5 code 1010103001\r\n"},
      {"two roots share groups; suffix COMMAND inside root is ignored",
       "<TABRIX><SUFFIXNAME><COMMAND>值班</COMMAND></SUFFIXNAME>"
       "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND>"
       "<NETGW>10.0.0.254</NETGW><IPID>1</IPID></NETITEM>"
       "<COMMAND><IPID>1</IPID><ID>2</ID></COMMAND></TABRIX>"
       "<TABRIX><MANUAL><TERMCODE>1010101009</TERMCODE><IPID>1</IPID>"
       "<IPADDR>10.0.0.9</IPADDR><NAME>甲</NAME></MANUAL></TABRIX>",
       "total 1 lan area 2 term\r\n"
       "\tseg 1 lan area 2 term mask\r\n"
       "\tgateway 10.0.0.254 mask 255.255.255.0\r\n"
       "值班ip 10.0.0.1 code 5010101002\r\n"
       "甲分机ip 10.0.0.9 code 1010101009\r\n"},
      {"own name cut to 31 characters",
       "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID>"
       "</NETITEM><MANUAL><TERMCODE>1010101001</TERMCODE><IPID>1</IPID><IPADDR>10.0.0.5"
       "</IPADDR><NAME>nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn</NAME></MANUAL></TABRIX>",
       "total 1 lan area 1 term\r\n"
       "\tseg 1 lan area 1 term mask\r\n"
       "\tgateway 10.0.0.1 mask 255.255.255.0\r\n"
       "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN分机ip 10.0.0.5 code 1010101001\r\n"},
  };
  for (const DumpCase& c : cases) {
    // One row's level names or suffixes would otherwise turn up in the dumps of the rows after it.
    RestoreEngineDefaults();
    const RunResult r = Run(c.document);
    EXPECT_EQ(r.result, 1) << c.name;
    EXPECT_EQ(r.dump, c.dump) << c.name;
  }
}

// A dump of no segment and no device would replace a good one: a document
// with no root element fails the run, and the old dump stays.
TEST_F(EngineRunTest, DocumentWithNothingToPlanFailsAndKeepsTheDump) {
  const std::string valid = "<TABRIX><CLIENT><RE>2</RE></CLIENT></TABRIX>";
  std::string cut = DocumentBytes(valid);
  // Six bytes are three units, so the last root tag loses its final I, X and bracket and no longer
  // closes anything.
  cut.resize(cut.size() - 6);  // inside the closing tag
  std::string nulNearStart = DocumentBytes(valid);
  // Behind the two-byte mark, bytes 2 and 3 hold the opening bracket and bytes 4 and 5 the T. A
  // zero there ends the text after a single unit.
  nulNearStart[4] = 0;
  nulNearStart[5] = 0;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"only a byte-order mark", "\xFF\xFE"},
      {"utf-8 text", "\xEF\xBB\xBF" + valid},
      {"8-bit text", valid},
      {"cut before the first root closes", cut},
      {"a zero unit near the start", nulNearStart},
  };
  for (const Case& c : cases) {
    RestoreEngineDefaults();
    // Written anew for each row, so a dump replaced by one row cannot be mistaken for the work of
    // another.
    WriteFile("tabrix.txt", "good plan");
    WriteFile("test.xml", c.bytes);
    EngineResult result;
    EXPECT_EQ(RunEngine(result), 0) << c.name;
    EXPECT_EQ(result.failure.kind, EngineFailureKind::kNoRootElement) << c.name;
    EXPECT_EQ(ReadFile("tabrix.txt"), "good plan") << c.name;
  }
  // The byte-order mark stays optional.
  WriteFile("test.xml", DocumentBytes(valid, /*byteOrderMark=*/false));
  // The same text that failed in 8-bit form succeeds here in 16-bit form without a mark.
  EXPECT_EQ(GenerateConfigTable(), 1);
}

#ifndef _WIN32
// A FIFO would hold the run until someone writes to it.
TEST_F(EngineRunTest, FifoAsDocumentIsRefusedAsNotAFile) {
  // The owner may read and write the FIFO, so the refusal cannot come from its permissions. mkfifo
  // belongs to POSIX, hence the guard around this test.
  ASSERT_EQ(mkfifo("test.xml", 0600), 0);
  EngineResult result;
  EXPECT_EQ(RunEngine(result), 0);
  EXPECT_EQ(result.failure.kind, EngineFailureKind::kDocumentNotAFile);
  EXPECT_EQ(result.failure.reason, "test.xml: not a file");
}
#endif

// A null lastDiagnostic means that no exact message is expected; the loop then makes a weaker
// check.
struct FailureCase {
  const char* name;
  const char* root;  // inside <TABRIX>
  const char* lastDiagnostic;
};

TEST_F(EngineRunTest, FailingRootElementsWriteNoDump) {
  // Used by the row whose document is put together in the loop.
  const char* net1 =
      "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID></NETITEM>";
  // Two rows have an empty root here and get their text in the loop, found by name. Renaming one
  // of them here alone would run an empty root instead, which does not fail. In the last row the
  // free space holds 128 addresses, too few for the block that the client's group needs.
  const FailureCase cases[] = {
      {"end below start", "<NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.0.0</NETEND></NETITEM>",
       "end ipaddr is small than start\r\n"},
      {"overlap", "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID>"
                  "</NETITEM><NETITEM><NETSTART>10.0.0.128</NETSTART><NETEND>10.0.1.0</NETEND>"
                  "<IPID>2</IPID></NETITEM>",
       "netaddr is overlap\r\n"},
      {"reservation without segment", "<IPRESERVED><ADDR>10.0.0.1</ADDR><IPID>5</IPID></IPRESERVED>",
       "dont find given ipid 5\r\n"},
      {"reservation in free space", "<IPRESERVED><ADDR>192.168.0.1</ADDR><IPID>0</IPID></IPRESERVED>",
       "resv ipid should not 0\r\n"},
      {"reservation outside", "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND>"
                              "<IPID>1</IPID></NETITEM><IPRESERVED><ADDR>10.0.1.0</ADDR><IPID>1"
                              "</IPID></IPRESERVED>",
       "ip addr is not in give ipid\r\n"},
      {"manual unknown segment", "<MANUAL><TERMCODE>1010101001</TERMCODE><IPID>4</IPID>"
                                 "<IPADDR>10.0.0.5</IPADDR></MANUAL>",
       "\xD6\xB8\xB6\xA8\xB5\xC4\xCD\xF8\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA\r\n"},
      {"too many devices for the segment", "", "too much device in ip segment\r\n"},
      {"no free host offset left", "", "this should not happened\r\n"},
      {"no free block large enough",
       "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.0.128</NETEND><IPID>0</IPID>"
       "</NETITEM><CLIENT></CLIENT>",
       nullptr},
  };
  for (const FailureCase& c : cases) {
    std::string root = c.root;
    if (std::string(c.name) == "too many devices for the segment") {
      // The segment has 256 addresses, yet 254 devices are already refused.
      root = std::string(net1) + "<CLIENT><RE>254</RE></CLIENT>";
    } else if (std::string(c.name) == "no free host offset left") {
      // Four addresses: offset 0 and the gateway are taken, three devices pass
      // the capacity rule, the third finds no offset.
      root = "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.0.4</NETEND><IPID>1</IPID>"
             "</NETITEM><CLIENT><RE>3</RE></CLIENT>";
    }
    WriteFile("tabrix.txt", "old");
    // The empty second root fails nothing by itself. If the engine went on after the fault in the
    // first root, the return value or the replaced dump would show it.
    WriteFile("test.xml", DocumentBytes("<TABRIX>" + root + "</TABRIX><TABRIX></TABRIX>"));
    DiagnosticRecorder diagnostics;
    EXPECT_EQ(GenerateConfigTable(), 0) << c.name;
    EXPECT_EQ(ReadFile("tabrix.txt"), "old") << c.name;
    const std::string& text = diagnostics.text();
    if (c.lastDiagnostic == nullptr) {
      // A successful run prints index lines, so their absence shows that the run stopped before
      // that step.
      EXPECT_EQ(text.find("index"), std::string::npos) << c.name;
    } else {
      const std::string last = c.lastDiagnostic;
      // Must hold before the subtraction below, because an unsigned size would wrap around if the
      // text were shorter than the message.
      ASSERT_GE(text.size(), last.size()) << c.name;
      EXPECT_EQ(text.substr(text.size() - last.size()), last) << c.name;
      // find gives the first occurrence; when that is also the one at the very end, the message
      // came once and nothing followed it.
      EXPECT_EQ(text.find(last), text.size() - last.size()) << c.name << ": emitted once";
    }
  }
}

TEST_F(EngineRunTest, SecondRootRepeatingTheFirstOnesSegmentOverlaps) {
  const std::string root =
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID>"
      "</NETITEM></TABRIX>";
  const RunResult r = Run(root + root);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.dumped);
  EXPECT_NE(r.diagnostics.find("netaddr is overlap\r\n"), std::string::npos);
}

TEST_F(EngineRunTest, MissingDocumentFailsQuietlyAndKeepsState) {
  // This run leaves a dump behind, which RunAsIs removes before the next one; dumped is therefore
  // false only if the run without a document writes nothing.
  RunResult first = Run("<SUFFIXNAME><ROOM>室</ROOM></SUFFIXNAME><TABRIX><CLIENT></CLIENT></TABRIX>");
  ASSERT_EQ(first.result, 1);
  std::filesystem::remove("test.xml");
  const RunResult r = RunAsIs();
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.dumped);
  EXPECT_EQ(r.diagnostics, "");
}

// The second document holds the installation alone. The suffix and the name chain setting from the
// first must still apply, while the special name is dropped, so the first device goes back from
// its own name to 001.
TEST_F(EngineRunTest, TwoRunsKeepNamesSettingsButNotSpecialTables) {
  const std::string installation =
      "<TABRIX><NETITEM><NETSTART>192.168.0.0</NETSTART><NETEND>192.168.1.0</NETEND>"
      "<IPID>1</IPID></NETITEM><CLIENT><AREAHOST></AREAHOST><RE>2</RE></CLIENT>"
      "<MANUAL><TERMCODE>1010101005</TERMCODE><IPID>1</IPID><IPADDR>192.168.0.9</IPADDR>"
      "<NAME>乙</NAME></MANUAL></TABRIX>";
  const RunResult first =
      Run("<SUFFIXNAME><ROOM>室</ROOM></SUFFIXNAME><NAMECHAIN>false</NAMECHAIN>"
          "<SPECNAME><R010101001>甲</R010101001></SPECNAME>" +
          installation);
  ASSERT_EQ(first.result, 1);
  // The line break in front ties the match to the start of a line, so a name with area or level
  // parts before it would not pass.
  EXPECT_NE(first.dump.find("\r\n乙室ip 192.168.0.9"), std::string::npos) << first.dump;
  EXPECT_NE(first.dump.find("\r\n1区甲室ip"), std::string::npos) << first.dump;

  const RunResult second = Run(installation);
  ASSERT_EQ(second.result, 1);
  EXPECT_NE(second.dump.find("\r\n乙室ip 192.168.0.9"), std::string::npos)
      << "suffix and name chain kept\n" << second.dump;
  EXPECT_NE(second.dump.find("\r\n1区001室ip"), std::string::npos)
      << "special name gone\n" << second.dump;
}

// The second run calls GenerateConfigTable directly, because Run would delete the dump whose
// survival is checked here.
TEST_F(EngineRunTest, FailedRunAfterSuccessKeepsTheDump) {
  ASSERT_EQ(Run(kWorkedExample).result, 1);
  const std::string good = ReadFile("tabrix.txt");
  WriteFile("test.xml", DocumentBytes("<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART>"
                                      "<NETEND>10.0.0.0</NETEND></NETITEM></TABRIX>"));
  DiagnosticRecorder quiet;
  EXPECT_EQ(GenerateConfigTable(), 0);
  EXPECT_EQ(ReadFile("tabrix.txt"), good);
}

TEST_F(EngineRunTest, UnwritableDumpFailsAndLeavesNoTemporaryFile) {
  WriteFile("test.xml", DocumentBytes(kWorkedExample));
  std::filesystem::create_directory("tabrix.txt");
  DiagnosticRecorder quiet;
  EXPECT_EQ(GenerateConfigTable(), 0);
  // Counting the entries finds a leftover file under whatever name it was written.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2) << "only test.xml and the tabrix.txt folder";
}

}  // namespace
}  // namespace tabrix

namespace tabrix {
namespace {

// Every prefix of a document that uses every element: the run may fail but
// must neither crash nor read past the text (run under SANITIZE=1 too).
TEST(EngineRunTruncationTest, EveryTruncatedDocumentRunsToAnEnd) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  RestoreEngineDefaults();
  const std::string full = testing::DocumentBytes(testing::kEveryElementDocument);
  testing::DiagnosticRecorder quiet;
  int successes = 0;
  // Whole characters only: an odd last byte is dropped on loading anyway.
  for (size_t length = 0; length <= full.size(); length += 2) {
    testing::WriteFile("test.xml", full.substr(0, length));
    // A run returns 0 or 1, so the sum is the number of prefixes that succeeded.
    successes += GenerateConfigTable();
  }
  EXPECT_GT(successes, 0);
  // The last pass of the loop had length equal to the full size, so test.xml now holds the whole
  // document.
  EXPECT_EQ(GenerateConfigTable(), 1) << "the whole document succeeds";
  RestoreEngineDefaults();
}

}  // namespace
}  // namespace tabrix

namespace tabrix {
namespace {

// CLIENT ranges of a few digits may ask for billions of devices: the run must
// end quickly, either with the devices the codes can tell apart or failing.
TEST(EngineRunBoundsTest, HugeClientRangesEndQuickly) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  RestoreEngineDefaults();
  testing::DiagnosticRecorder diagnostics;
  // Areas beyond 255 repeat earlier codes: 256 devices.
  testing::WriteFile("test.xml", testing::DocumentBytes(
                                     "<TABRIX><CLIENT><AB>0</AB><AE>2147483647</AE></CLIENT></TABRIX>"));
  ASSERT_EQ(GenerateConfigTable(), 1);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the first line alone.
  EXPECT_EQ(testing::DumpAsUtf8(testing::ReadFile("tabrix.txt")).rfind("total 1 lan area 256 term\r\n", 0), 0u);

  // Floors and rooms multiply, so this asks for far more than the limit of 1048576 and must be
  // refused without making the devices one by one.
  testing::WriteFile("test.xml", testing::DocumentBytes(
                                     "<TABRIX><CLIENT><FE>2147483647</FE><RE>2147483647</RE></CLIENT></TABRIX>"));
  // Drops the messages of the successful run, so the text checked below comes from the failing
  // one.
  diagnostics.Clear();
  EXPECT_EQ(GenerateConfigTable(), 0);
  const std::string last = "too many devices, more than 1048576\r\n";
  ASSERT_GE(diagnostics.text().size(), last.size());
  EXPECT_EQ(diagnostics.text().substr(diagnostics.text().size() - last.size()), last);
  RestoreEngineDefaults();
}

}  // namespace
}  // namespace tabrix
