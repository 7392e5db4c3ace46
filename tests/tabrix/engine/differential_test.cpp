// The fast engine against the straightforward reference engine (kept in
// tests/tabrix/engine/reference): both run on the same documents and must
// agree on the result, the bytes of tabrix.txt (or its absence) and the
// diagnostic lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"
#include "tests/tabrix/engine/engine_test_support.h"
#include "tests/tabrix/engine/reference/diagnostics.h"
#include "tests/tabrix/engine/reference/engine_run.h"

namespace tabrix {
namespace {

using testing::DocumentBytes;
using testing::FileExists;
using testing::ReadFile;
using test_support::ScratchFolder;
using testing::WriteFile;

// What one engine run left behind. The flag is kept apart from the contents so that an empty
// tabrix.txt and a missing one count as different.
struct Outcome {
  int result = -1;
  bool dumped = false;
  std::string dump;
  std::string diagnostics;
};

// Each engine declares its own DiagnosticSink base class, so each needs its own recorder type; the
// two only append and behave alike.
class FastRecorder : public DiagnosticSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

class ReferenceRecorder : public tabrix_reference::DiagnosticSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Runs one engine from a known state and collects its outcome. Both engines are driven through
// this one template, so the steps around the run cannot differ between them; the recorder type is
// named by the caller because it has to match the engine's sink.
template <typename Recorder, typename SetSink, typename Run, typename Restore>
Outcome RunOne(SetSink setSink, Run run, Restore restore) {
  // Both engines write the same file name. A file left by the run before would otherwise pass for
  // the output of a run that wrote none.
  std::filesystem::remove("tabrix.txt");
  // Settings read from one document would otherwise carry over into the next run.
  restore();
  Recorder recorder;
  auto previous = setSink(&recorder);
  Outcome outcome;
  outcome.result = run();
  // The recorder is a local object, so the engine must get its former sink back before this
  // function returns.
  setSink(previous);
  outcome.diagnostics = recorder.text;
  outcome.dumped = FileExists("tabrix.txt");
  if (outcome.dumped) outcome.dump = ReadFile("tabrix.txt");
  return outcome;
}

// Runs both engines on `bytes` (a whole test.xml) and reports any difference.
::testing::AssertionResult EnginesAgree(const std::string& bytes) {
  // Written once for both runs, so the engines get the very same bytes.
  WriteFile("test.xml", bytes);
  const Outcome reference = RunOne<ReferenceRecorder>(
      tabrix_reference::SetDiagnosticSink, tabrix_reference::GenerateConfigTable,
      tabrix_reference::RestoreEngineDefaults);
  // The fast engine runs last, so the tabrix.txt that remains afterwards is its own; the test over
  // random documents looks at that file.
  const Outcome fast =
      RunOne<FastRecorder>(SetDiagnosticSink, GenerateConfigTable, RestoreEngineDefaults);
  if (reference.result != fast.result) {
    return ::testing::AssertionFailure()
           << "result " << fast.result << ", reference " << reference.result;
  }
  if (reference.dumped != fast.dumped || reference.dump != fast.dump) {
    // Finds the first differing byte. If one dump is the beginning of the other, this is the
    // length of the shorter one, and 0 if only one engine wrote a file.
    size_t at = 0;
    while (at < reference.dump.size() && at < fast.dump.size() &&
           reference.dump[at] == fast.dump[at]) {
      ++at;
    }
    return ::testing::AssertionFailure() << "tabrix.txt differs from byte " << at;
  }
  if (reference.diagnostics != fast.diagnostics) {
    return ::testing::AssertionFailure() << "diagnostics differ:\n"
                                         << fast.diagnostics << "\nreference:\n"
                                         << reference.diagnostics;
  }
  return ::testing::AssertionSuccess();
}

// A small deterministic generator (the standard distributions differ
// between libraries; this does not).
class Random {
 public:
  // The generator below never leaves state 0. Adding 1 gives seed 0 a usable state, and the odd
  // multiplier spreads neighbouring seeds far apart.
  explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // A xorshift step: it maps a non-zero state to another non-zero one. The result is taken from
  // bits 11 to 42 of the state.
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return static_cast<uint32_t>(m_state >> 11);
  }
  // Uniform in [low, high].
  int Between(int low, int high) { return low + static_cast<int>(Next() % (high - low + 1)); }
  // Draws from 1 to 100, so 0 never succeeds and 100 always does; 30 succeeds for 1 to 30. Every
  // call uses up one number, so adding a call changes all that follows for the same seed.
  bool Chance(int percent) { return Between(1, 100) <= percent; }

 private:
  uint64_t m_state;
};

// Content is inserted as it is, without escaping, which is what lets calls be nested to build
// whole elements.
std::string Tag(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

// Pads to the fixed width of an area, building or floor piece. The width is a minimum: 100 would
// take three digits and shift every piece behind it.
std::string Two(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The same for the room piece, three digits wide: 7 gives 007.
std::string Three(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

// The inverse of packing an address with its first octet highest, so callers can add sizes and
// offsets to a number first: 0x0A010000 + 256 prints as 10.1.1.0.
std::string Address(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

// Includes an empty name and one of sixteen characters, so both ends of the length range turn up
// in every place a name can stand.
std::string Word(Random& random) {
  static const char* const kWords[] = {"东", "西区", "会所", "顶层", "门口机", "x", "保安室",
                                       "Lobby", "", "甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己"};
  // The bounds are the first and last index of the table and have to follow it when entries are
  // added.
  return kWords[random.Between(0, 9)];
}

// A device number of the small space the generated devices live in, so
// MANUAL devices, special names and suffixes hit the same codes.
std::string Code(Random& random, int type) {
  // Four areas, two buildings, three floors and six rooms make 144 codes for each type. The type
  // must be a single digit to keep the number at ten.
  return std::to_string(type) + Two(random.Between(0, 3)) + Two(random.Between(1, 2)) +
         Two(random.Between(1, 3)) + Three(random.Between(1, 6));
}

// Writes the naming settings that stand outside the TABRIX elements. Each section and each entry
// within it is drawn separately, so documents with a section missing, empty or partly filled all
// occur.
std::string Settings(Random& random) {
  std::string doc;
  if (random.Chance(30)) doc += Tag("AREANAME", Word(random));
  if (random.Chance(50)) {
    std::string levels;
    for (const char* level : {"ROOM", "FLOOR", "BUILD", "AREA"}) {
      if (random.Chance(60)) levels += Tag(level, Word(random));
    }
    doc += Tag("LEVELNAME", levels);
  }
  if (random.Chance(50)) {
    std::string suffixes;
    for (const char* level : {"ROOM", "FLOOR", "BUILD", "AREA", "COMMAND"}) {
      if (random.Chance(60)) suffixes += Tag(level, Word(random));
    }
    doc += Tag("SUFFIXNAME", suffixes);
  }
  if (random.Chance(40)) doc += Tag("NAMECHAIN", random.Chance(50) ? "false" : "TRUE");
  if (random.Chance(70)) {
    std::string names;
    const int count = random.Between(0, 12);
    for (int i = 0; i < count; ++i) {
      const int a = random.Between(0, 3), b = random.Between(1, 2), f = random.Between(1, 3);
      std::string key;
      // Keys address a level either by its own number alone or with the levels above it. With area
      // 1, building 2 and floor 3 they are A01, B02, B0102, F03 and F010203, and a room adds three
      // digits, as in R010203004. The last two cases are whole device numbers of types 5 and 6
      // whose rooms 1 to 4 match the IDs given to COMMAND and MANAGE.
      switch (random.Between(0, 7)) {
        case 0: key = "A" + Two(a); break;
        case 1: key = "B" + Two(b); break;
        case 2: key = "B" + Two(a) + Two(b); break;
        case 3: key = "F" + Two(f); break;
        case 4: key = "F" + Two(a) + Two(b) + Two(f); break;
        case 5: key = "R" + Two(a) + Two(b) + Two(f) + Three(random.Between(1, 6)); break;
        case 6: key = "501010100" + std::to_string(random.Between(1, 4)); break;
        default: key = "601010100" + std::to_string(random.Between(1, 4)); break;
      }
      names += Tag(key, Word(random));
    }
    doc += Tag("SPECNAME", names);
  }
  if (random.Chance(70)) {
    std::string suffixes;
    const int count = random.Between(0, 20);
    for (int i = 0; i < count; ++i) {
      // Types run from 0 to 9 here, while MANUAL devices use 1 to 6, so some suffixes belong to a
      // type no MANUAL has. A few keys are too short to be a device number.
      std::string key = random.Chance(5) ? "123" : Code(random, random.Between(0, 9));
      // Keeps the length but makes the first character a letter, a different fault from the short
      // key.
      if (random.Chance(5)) key[0] = 'X';
      suffixes += Tag(key, Word(random));
    }
    doc += Tag("SPECSUFFIX", suffixes);
  }
  return doc;
}

// A numbered segment already written to the document, remembered so that later reservations and
// fixed devices can be aimed into it.
struct SegmentSeed {
  uint32_t start;
  uint32_t number;
  uint32_t size;
};

// Builds the content of one TABRIX element. The segment list and the next start address belong to
// the caller and go on from one element to the next, so a later element can refer to segments of
// an earlier one.
std::string Root(Random& random, std::vector<SegmentSeed>& segments,
                 uint32_t& next) {
  std::string root;
  const int items = random.Between(0, 5);
  for (int i = 0; i < items; ++i) {
    // Besides common block sizes there are an empty range, a tiny one of 4 and 300, which is no
    // power of two. 256 stands twice and so comes up twice as often.
    static const uint32_t kSizes[] = {0, 4, 64, 256, 256, 512, 1024, 2048, 300, 4096};
    const uint32_t size = kSizes[random.Between(0, 9)];
    // Mostly one after the other; sometimes from a small set of starts, so
    // that segments touch, overlap or repeat.
    uint32_t start = next;
    if (random.Chance(8)) {
      start = 0x0A000000u + static_cast<uint32_t>(random.Between(0, 12)) * 256u +
              (random.Chance(20) ? random.Between(1, 255) : 0);
    } else {
      // As large as the largest size in the table, so segments placed in the regular row never
      // overlap.
      next += 4096;
    }
    // One range in a hundred ends just below its start, an error the engines must report alike.
    const uint32_t end = random.Chance(1) ? start - 1 : start + size;
    // Numbers mostly new, sometimes repeated.
    const int number = random.Chance(30) ? 0
                       : random.Chance(15) ? random.Between(1, 6)
                                           : 1 + static_cast<int>(segments.size() + i) % 8;
    std::string item = Tag("NETSTART", Address(start)) + Tag("NETEND", Address(end));
    // Up to 300 past the start, so the gateway can lie outside a segment of 256 or fewer
    // addresses.
    if (random.Chance(30)) item += Tag("NETGW", Address(start + random.Between(0, 300)));
    item += Tag("IPID", std::to_string(number));
    root += Tag("NETITEM", item);
    // Free ranges and ranges under 4 addresses are not remembered. This also keeps the offset
    // draws below valid, since they need a size of at least 1.
    if (number != 0 && end >= start + 4) {
      segments.push_back({start, static_cast<uint32_t>(number), end - start});
    }
  }
  // A free range of 1024 addresses in place of the 65536 of the default one: it holds only four
  // blocks of 256, so free space can run out.
  if (random.Chance(20)) {
    root += Tag("NETITEM", Tag("NETSTART", "192.168.0.0") + Tag("NETEND", "192.168.4.0") +
                               Tag("IPID", "0"));
  }
  // A reservation whose number no segment has makes the whole read fail. Without segments to aim
  // at, nine in ten documents therefore get none, or too few would reach a dump.
  const int reservations = segments.empty() && random.Chance(90) ? 0 : random.Between(0, 3);
  for (int i = 0; i < reservations; ++i) {
    uint32_t address = 0xC0A80005u;
    int number = random.Between(0, 6);
    if (!segments.empty() && random.Chance(97)) {
      const auto& s = segments[random.Between(0, static_cast<int>(segments.size()) - 1)];
      // Stays within the first 60 addresses, the offsets that automatic numbering reaches first,
      // so that it has to step around them.
      address = s.start + random.Between(0, static_cast<int>(std::min(s.size, 60u)) - 1);
      number = static_cast<int>(s.number);
    }
    root += Tag("IPRESERVED", Tag("ADDR", Address(address)) + Tag("IPID", std::to_string(number)));
  }
  // Guarded like the reservations, since a MANUAL that names an absent segment also fails the
  // read.
  const int manuals = segments.empty() && random.Chance(90) ? 0 : random.Between(0, 4);
  for (int i = 0; i < manuals; ++i) {
    uint32_t address = 0x0A000010u;
    int number = random.Between(1, 6);
    if (!segments.empty() && random.Chance(97)) {
      const auto& s = segments[random.Between(0, static_cast<int>(segments.size()) - 1)];
      // The draw may give the start address itself, which means a device to be numbered later, or
      // the same address twice, which is a conflict.
      address = s.start + random.Between(0, static_cast<int>(std::min(s.size, 250u)) - 1);
      number = static_cast<int>(s.number);
    }
    std::string manual = Tag("TERMCODE", random.Chance(2) ? "12345" : Code(random, random.Between(1, 6))) +
                         Tag("IPID", std::to_string(number)) + Tag("IPADDR", Address(address));
    if (random.Chance(70)) manual += Tag("NAME", Word(random));
    root += Tag("MANUAL", manual);
  }
  const int clients = random.Between(0, 3);
  for (int i = 0; i < clients; ++i) {
    std::string client;
    // Missing values carry over from the CLIENT before.
    if (random.Chance(80)) client += Tag("IPID", std::to_string(random.Between(1, 6)));
    const int ab = random.Between(0, 3);
    // The end may be one below the beginning, which makes the area range empty. Begin and end are
    // written together or both left out.
    if (random.Chance(70)) client += Tag("AB", std::to_string(ab)) + Tag("AE", std::to_string(ab + random.Between(-1, 1)));
    const int bb = random.Between(1, 2);
    if (random.Chance(70)) client += Tag("BB", std::to_string(bb)) + Tag("BE", std::to_string(bb + random.Between(0, 1)));
    const int fb = random.Between(1, 3);
    if (random.Chance(70)) client += Tag("FB", std::to_string(fb)) + Tag("FE", std::to_string(fb + random.Between(0, 2)));
    const int rb = random.Between(1, 4);
    // A CLIENT's own ranges stay small: at most 2 areas, 2 buildings, 3 floors and 9 rooms each,
    // or 108 rooms.
    if (random.Chance(80)) client += Tag("RB", std::to_string(rb)) + Tag("RE", std::to_string(rb + random.Between(0, 8)));
    if (random.Chance(50)) client += "<AREAHOST></AREAHOST>";
    if (random.Chance(50)) client += "<BUILDHOST></BUILDHOST>";
    if (random.Chance(50)) client += "<FLOORHOST></FLOORHOST>";
    root += Tag("CLIENT", client);
  }
  const int others = random.Between(0, 4);
  for (int i = 0; i < others; ++i) {
    std::string element = Tag("IPID", std::to_string(random.Between(1, 7))) +
                          Tag("ID", std::to_string(random.Between(1, 4)));
    if (random.Chance(50)) element += Tag("NAME", Word(random));
    root += Tag(random.Chance(50) ? "MANAGE" : "COMMAND", element);
  }
  return root;
}

// The seed alone fixes the document within a build, so the seed named in a failure message is
// enough to produce it again.
std::string RandomDocument(uint64_t seed) {
  Random random(seed);
  std::string doc = Settings(random);
  std::vector<SegmentSeed> segments;
  uint32_t next = 0x0A010000u;
  const int roots = random.Between(1, 3);
  for (int i = 0; i < roots; ++i) {
    // One element in ten has a lower-case name, to compare how the engines treat case.
    doc += Tag(random.Chance(10) ? "tabrix" : "TABRIX", Root(random, segments, next)) + "\n";
  }
  if (random.Chance(20)) doc = Settings(random) + doc;  // repeated settings: the first wins
  return doc;
}

// The engines use relative file names, so each test works in a scratch folder of its own. RunOne
// restores the defaults before a run, not after it, so the last document's settings have to be
// undone here for the tests that follow.
class DifferentialTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RestoreEngineDefaults();
    tabrix_reference::RestoreEngineDefaults();
  }
  ScratchFolder m_folder{ScratchFolder::Enter::kYes};
};

TEST_F(DifferentialTest, ThousandSeededRandomDocumentsGiveIdenticalDumps) {
  int succeeded = 0;
  for (uint64_t seed = 1; seed <= 1000; ++seed) {
    const std::string document = RandomDocument(seed);
    // Stops at the first disagreement and prints the document with its seed.
    ASSERT_TRUE(EnginesAgree(DocumentBytes(document))) << "seed " << seed << ":\n" << document;
    // The file is the fast engine's, but the assertion above has just shown that the reference did
    // the same, so it counts for both.
    succeeded += FileExists("tabrix.txt") ? 1 : 0;
  }
  // The documents must exercise both outcomes, or the comparison proves little.
  EXPECT_GT(succeeded, 200);
  EXPECT_LT(succeeded, 1000);
}

TEST_F(DifferentialTest, TestDocumentsGiveIdenticalDumps) {
  // Several documents sit at a limit: RE 254 with a segment of 256 addresses, which takes 253
  // devices; a segment of 4 addresses; and a free range of 128, half of the smallest block given
  // to a new segment. Others have lower-case element names, reversed or overlapping ranges, or a
  // MANUAL whose segment stands in an earlier TABRIX element.
  const char* const kDocuments[] = {
      "<TABRIX>\n<NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0</NETEND>"
      "<NETGW>192.168.1.1</NETGW><IPID>1</IPID></NETITEM>\n<MANUAL><TERMCODE>1010101001"
      "</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.10</IPADDR><NAME></NAME></MANUAL>\n"
      "<MANUAL><TERMCODE>1010101002</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.11</IPADDR>"
      "<NAME></NAME></MANUAL>\n</TABRIX>\n",
      "<TABRIX><CLIENT><RE>2</RE></CLIENT><CLIENT><IPID>2</IPID><RE>1</RE></CLIENT>"
      "<MANAGE><IPID>3</IPID><ID>1</ID></MANAGE></TABRIX>",
      "<tabrix><levelname><floor>F</floor></levelname>"
      "<netitem><netstart>10.0.0.0</netstart><netend>10.0.1.0</netend><ipid>1</ipid></netitem>"
      "<ipreserved><addr>10.0.0.2</addr><ipid>1</ipid></ipreserved>"
      "<client><fb>3</fb><fe>3</fe><floorhost></floorhost></client></tabrix>",
      "<TABRIX><SUFFIXNAME><COMMAND>值班</COMMAND></SUFFIXNAME>"
      "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND>"
      "<NETGW>10.0.0.254</NETGW><IPID>1</IPID></NETITEM>"
      "<COMMAND><IPID>1</IPID><ID>2</ID></COMMAND></TABRIX>"
      "<TABRIX><MANUAL><TERMCODE>1010101009</TERMCODE><IPID>1</IPID>"
      "<IPADDR>10.0.0.9</IPADDR><NAME>甲</NAME></MANUAL></TABRIX>",
      "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.0.0</NETEND></NETITEM></TABRIX>",
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID>"
      "</NETITEM><NETITEM><NETSTART>10.0.0.128</NETSTART><NETEND>10.0.1.0</NETEND>"
      "<IPID>2</IPID></NETITEM></TABRIX>",
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND><IPID>1</IPID>"
      "</NETITEM><CLIENT><RE>254</RE></CLIENT></TABRIX>",
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.0.4</NETEND><IPID>1</IPID>"
      "</NETITEM><CLIENT><RE>3</RE></CLIENT></TABRIX>",
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.0.128</NETEND><IPID>0</IPID>"
      "</NETITEM><CLIENT></CLIENT></TABRIX>",
      "<SUFFIXNAME><ROOM>室</ROOM></SUFFIXNAME><NAMECHAIN>false</NAMECHAIN>"
      "<SPECNAME><R010101001>甲</R010101001></SPECNAME>"
      "<TABRIX><NETITEM><NETSTART>192.168.0.0</NETSTART><NETEND>192.168.1.0</NETEND>"
      "<IPID>1</IPID></NETITEM><CLIENT><AREAHOST></AREAHOST><RE>2</RE></CLIENT>"
      "<MANUAL><TERMCODE>1010101005</TERMCODE><IPID>1</IPID><IPADDR>192.168.0.9</IPADDR>"
      "<NAME>乙</NAME></MANUAL></TABRIX>",
  };
  for (const char* document : kDocuments) {
    EXPECT_TRUE(EnginesAgree(DocumentBytes(document))) << document;
  }
  const std::string sample = ReadFile(std::string(TABRIX_SOURCE_DIR) + "/samples/test.xml");
  // An empty string would compare equal in both engines and hide that the sample was not read.
  ASSERT_FALSE(sample.empty());
  EXPECT_TRUE(EnginesAgree(sample)) << "samples/test.xml";

  // Every prefix of a document that uses every element.
  const std::string full = DocumentBytes(testing::kEveryElementDocument);
  for (size_t length = 0; length <= full.size(); length += 2) {
    // A cut can fall inside a tag, a value or an open element, so this compares how the two
    // engines treat broken input as well as whole documents.
    ASSERT_TRUE(EnginesAgree(full.substr(0, length))) << "prefix of " << length << " bytes";
  }
}

// Records sharing a whole code with different own names: the order among
// them decides the name, so the fast engine must place them as the
// reference does.
TEST_F(DifferentialTest, RepeatedCodesWithDifferentNamesAcrossSegments) {
  std::string root;
  for (int number = 1; number <= 4; ++number) {
    const std::string third = std::to_string(number);
    root += "<NETITEM><NETSTART>10.0." + third + ".0</NETSTART><NETEND>10.0." + third +
            ".255</NETEND><IPID>" + third + "</IPID></NETITEM>";
  }
  for (int number = 4; number >= 1; --number) {
    const std::string third = std::to_string(number);
    for (const char* code : {"4010101001", "1010101003", "1020101003", "1010101002"}) {
      root += std::string("<MANUAL><TERMCODE>") + code + "</TERMCODE><IPID>" + third +
              "</IPID><IPADDR>10.0." + third + "." + std::to_string(10 + number) +
              "</IPADDR><NAME>n" + third + "</NAME></MANUAL>";
      root += "<MANUAL><TERMCODE>1010101004</TERMCODE><IPID>" + third + "</IPID><IPADDR>10.0." +
              third + ".30</IPADDR></MANUAL>";
    }
  }
  EXPECT_TRUE(EnginesAgree(DocumentBytes("<TABRIX>" + root + "<CLIENT><AB>1</AB><AE>2</AE>"
                                         "<RE>5</RE><AREAHOST></AREAHOST></CLIENT></TABRIX>")));
}

}  // namespace
}  // namespace tabrix
