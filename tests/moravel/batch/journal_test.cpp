// The batch journal: what a killed batch leaves, read back the way
// --only-failed reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "moravel/batch/journal.h"
#include "moravel/batch/report.h"
#include "tests/support/scratch_folder.h"

namespace moravel::batch {
namespace {

// Checks the journal from both sides: records are formatted and appended, then read back as report
// entries, including from files cut short or damaged. A journal is a header line followed by lines
// of seven tab-separated fields, each ended by a line break. The last test sets a journal beside a
// report and checks which of the two ReadEarlierResults takes. Devices are made from a row and an
// address, where address 0 means that the IP did not parse.
Device MakeDevice(int row, std::uint32_t address) {
  Device d;
  d.row = row;
  d.addressParsed = address != 0;
  d.address = address;
  return d;
}

const std::vector<Device> kDevices = {MakeDevice(2, 0x0A000001), MakeDevice(3, 0),
                                      MakeDevice(5, 0x0A000003)};

std::string Journal(const std::string& records) { return "moravel-batch-journal\t1\n" + records; }

TEST(JournalTest, RecordIsOneLineWhateverTheMessageHolds) {
  // The fields are list index, row, address, outcome, attempts, seconds with three decimals, and
  // message. Tabs and line breaks are escaped so that the record stays one line of seven fields,
  // and the backslash itself is doubled so that text such as \y is not taken for an escape.
  EXPECT_EQ(FormatJournalRecord(0, kDevices[0], {Outcome::kOk, u"V1\n\tX\\y\r", 1, 0.25}),
            "0\t2\t10.0.0.1\tok\t1\t0.250\tV1\\n\\tX\\\\y\\r\n");
  // A device without a parsed address gets "-", which keeps the number of fields at seven.
  EXPECT_EQ(FormatJournalRecord(1, kDevices[1], {Outcome::kFailed, u"IP格式错误", 1, 0}),
            "1\t3\t-\tfailed\t1\t0.000\tIP格式错误\n");
}

TEST(JournalTest, RecordsReadBackAndALaterRecordOfADeviceReplacesItsEarlierOne) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("r.csv.journal").string();
  {
    ResultJournal journal;
    std::string error;
    // Only the third device starts with a result. Create writes a record for it alone, since the
    // three entries read below are this one and the two devices appended later.
    std::vector<DeviceResult> start(kDevices.size());
    start[2] = {Outcome::kOk, u"taken over", 1, 1.5};
    ASSERT_TRUE(journal.Create(path, kDevices, start, error)) << error;
    ASSERT_TRUE(journal.Append(0, kDevices[0], {Outcome::kFailed, u"a\tb", 1, 0.5}, error));
    ASSERT_TRUE(journal.Append(1, kDevices[1], {Outcome::kFailed, u"x", 1, 0}, error));
    ASSERT_TRUE(journal.Append(0, kDevices[0], {Outcome::kOk, u"V2", 2, 2.5}, error));
  }
  std::vector<ReportEntry> entries;
  std::string error;
  ASSERT_TRUE(ReadJournal(path, entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].address, 0x0A000003u);
  EXPECT_EQ(entries[0].result.message, u"taken over");
  EXPECT_EQ(entries[1].address, 0x0A000001u);
  EXPECT_EQ(entries[1].result.outcome, Outcome::kOk);
  EXPECT_EQ(entries[1].result.message, u"V2");
  EXPECT_EQ(entries[1].result.attempts, 2);
  EXPECT_DOUBLE_EQ(entries[1].result.seconds, 2.5);
  EXPECT_EQ(entries[1].reportRow, 5);
  EXPECT_FALSE(entries[2].addressParsed);
}

// A kill can end the file anywhere: every cut reads, and gives exactly the
// records whose line was whole.
TEST(JournalTest, EveryTruncationReadsAsTheWholeRecordsBeforeIt) {
  test_support::ScratchFolder scratch;
  const std::string records = FormatJournalRecord(0, kDevices[0], {Outcome::kOk, u"V1", 1, 0.5}) +
                              FormatJournalRecord(2, kDevices[2], {Outcome::kFailed, u"无", 3, 9});
  const std::string whole = Journal(records);
  // The end of the first record is just past the second line break of the file, the first being
  // the header's.
  const size_t firstEnd = whole.find('\n', whole.find('\n') + 1) + 1;
  const size_t header = whole.find('\n') + 1;
  // Cuts start after the whole header, because a file without one is refused. Some cuts fall
  // inside the three UTF-8 bytes of 无, so an unfinished line has to be dropped before its text is
  // decoded.
  for (size_t cut = header; cut <= whole.size(); ++cut) {
    const std::string path = scratch.Write("cut.journal", whole.substr(0, cut)).string();
    std::vector<ReportEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadJournal(path, entries, error)) << cut << ": " << error;
    // A record counts only with its line break: one byte short of the full file, the second record
    // is complete but for that break and is still left out.
    const size_t expected = cut == whole.size() ? 2 : cut >= firstEnd ? 1 : 0;
    EXPECT_EQ(entries.size(), expected) << cut;
  }
}

TEST(JournalTest, FilesThatAreNoJournalOfOursAreRefused) {
  test_support::ScratchFolder scratch;
  // From "fields" on, each case spoils one thing in an otherwise good record, so the error can
  // come from that alone. "nan" needs its own refusal, as the usual number parsers accept it.
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", "line 1 is not the header of a batch journal"},
      {"report", "row,number,name,ip,outcome,message,attempts,seconds\n",
       "line 1 is not the header of a batch journal"},
      {"fields", Journal("0\t2\t10.0.0.1\tok\t1\t0.5\n"), "line 2: has 6 fields, not 7"},
      {"index", Journal("x\t2\t10.0.0.1\tok\t1\t0.5\tm\n"), "line 2: 'x' is not a list index"},
      {"address", Journal("0\t2\t10.0.0.x\tok\t1\t0.5\tm\n"), "line 2: '10.0.0.x' is not an address"},
      {"outcome", Journal("0\t2\t10.0.0.1\tfine\t1\t0.5\tm\n"), "line 2: 'fine' is not an outcome"},
      {"attempts", Journal("0\t2\t10.0.0.1\tok\t-1\t0.5\tm\n"),
       "line 2: '-1' is not a number of attempts"},
      {"seconds", Journal("0\t2\t10.0.0.1\tok\t1\tnan\tm\n"), "line 2: 'nan' is not a number of seconds"},
      {"escape", Journal("0\t2\t10.0.0.1\tok\t1\t0.5\tm\n1\t3\t-\tok\t1\t0.5\ta\\x\n"),
       "line 3: the message holds a backslash that is no escape"},
  };
  for (const auto& c : cases) {
    const std::string path = scratch.Write(c.name, c.bytes).string();
    std::vector<ReportEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadJournal(path, entries, error)) << c.name;
    EXPECT_EQ(error, path + ": " + c.error) << c.name;
  }
}

// --only-failed after a kill: the journal is newer than the report (or the
// report was never written) and is read instead of it.
TEST(JournalTest, OnlyFailedReadsTheJournalWhenItIsNotOlderThanTheReport) {
  test_support::ScratchFolder scratch;
  const std::string report = scratch.Path("r.csv").string();
  const std::string journal = JournalPathFor(report);
  EXPECT_EQ(journal, report + ".journal");
  const std::string fromJournal = Journal(FormatJournalRecord(0, kDevices[0], {Outcome::kOk, u"J", 1, 0}));
  std::string error;
  std::vector<Device> devices = kDevices;
  // The text is a literal, which lives as long as the program, so the view needs no other owner.
  devices[1].ip = u"bad";
  ASSERT_TRUE(WriteReport(report, devices,
                          {{Outcome::kFailed, u"R", 1, 0}, {}, {Outcome::kOk, u"R", 1, 0}}, error))
      << error;
  // Taken once, before the loop. Journal times are set relative to it, so the cases depend neither
  // on waiting nor on how finely the file system keeps time.
  const auto reportTime = std::filesystem::last_write_time(report);
  const struct {
    const char* what;
    bool journal;
    std::filesystem::file_time_type::duration journalAge;  // against the report
    bool reportThere;
    std::u16string firstMessage;
    std::string readFrom;
  } cases[] = {
      {"no journal", false, {}, true, u"R", report},
      {"journal older", true, std::chrono::seconds(-5), true, u"R", report},
      {"journal newer", true, std::chrono::seconds(5), true, u"J", journal},
      {"journal, no report", true, {}, false, u"J", journal},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(journal);
    if (c.journal) {
      // The journal says J where the report says R, so the first message tells which file was
      // really read, apart from what readFrom claims.
      scratch.Write("r.csv.journal", fromJournal);
      std::filesystem::last_write_time(journal, reportTime + c.journalAge);
    }
    // Nothing writes the report again, so the case without one has to stay last.
    if (!c.reportThere) std::filesystem::remove(report);
    std::vector<ReportEntry> entries;
    std::string readFrom;
    ASSERT_TRUE(ReadEarlierResults(report, entries, readFrom, error)) << c.what << ": " << error;
    EXPECT_EQ(readFrom, c.readFrom) << c.what;
    ASSERT_FALSE(entries.empty()) << c.what;
    EXPECT_EQ(entries[0].result.message, c.firstMessage) << c.what;
  }
}

}  // namespace
}  // namespace moravel::batch
