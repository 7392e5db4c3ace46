// The batch window's side of the inventory without a window: the skip box's
// rule in the run plan, the inventory the window opens (or refuses), and
// each row's past (上次版本, 上次结果) with the filters that use it.
#include "moravel/presenter/batch_inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "moravel/inventory/batch_record.h"
#include "moravel/link/utf8_text.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

// Says Yes to every question and keeps only the texts, so a case is judged by how many questions
// were asked and which messages were shown. The pickers return an empty path, as if nothing was
// chosen.
class AnsweringPrompts : public BatchPrompts {
 public:
  std::vector<std::u16string> messages, questions;
  void ShowMessage(const std::u16string& text, const std::u16string&, MessageIcon) override {
    messages.push_back(text);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string&) override {
    questions.push_back(text);
    return true;
  }
  std::u16string PickListFile(const std::u16string&) override { return {}; }
  std::u16string PickReportFile(const std::u16string&) override { return {}; }
  std::u16string PickPngFile(const std::u16string&) override { return {}; }
};

constexpr std::uint32_t kFirst = 0x0A000001;  // 10.0.0.1

TEST(BatchInventoryTest, TheSkipBoxEndsDevicesAtItsVersionSkippedAndAsksOnlyOfTheRest) {
  BatchPresenter presenter;
  std::u16string message;
  // The range expands to three rows, and the row numbers in the cases below are zero-based indexes
  // into it. One loaded list serves all cases, so PlanRun must leave nothing behind in the
  // presenter that changes the next plan.
  ASSERT_TRUE(presenter.LoadBoxList(u"10.0.0.1-3", message));
  const std::map<std::uint32_t, std::string> mixed = {{kFirst, "V2"}, {kFirst + 1, "V1"}};
  const std::map<std::uint32_t, std::string> allAtV2 = {
      {kFirst, "V2"}, {kFirst + 1, "V2"}, {kFirst + 2, "V2"}};
  const struct {
    const char* what;
    bool ticked;
    std::u16string version;
    // Held by reference, so the maps have to be declared before the table and outlive the loop.
    const std::map<std::uint32_t, std::string>& known;
    bool planned;
    std::vector<size_t> toRun, skipped;
    size_t questions;
    std::vector<std::u16string> messages;
  } cases[] = {
      {"not ticked: the version field is ignored", false, u"V2", mixed, true, {0, 1, 2}, {}, 1, {}},
      {"ticked: the device at V2 is skipped", true, u" V2 ", mixed, true, {1, 2}, {0}, 1, {}},
      {"ticked at a version no device has", true, u"V3", mixed, true, {0, 1, 2}, {}, 1, {}},
      {"every device at it: nothing asked", true, u"V2", allAtV2, true, {}, {0, 1, 2}, 0, {}},
      {"ticked with no version", true, u"  ", mixed, false, {}, {}, 0, {kNoSkipVersionMessage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringPrompts prompts;
    BatchForm form;
    form.job = FindJob("upgrade-ext");
    form.argument = u"/fw/app.bin";
    form.skipAtVersion = c.ticked;
    form.skipVersion = c.version;
    // A plan and a refusal are different results. When every device is already at the version
    // there is still a plan, with toRun empty and no question asked; a ticked box with a blank
    // version gives no plan at all and one message.
    const std::optional<BatchPlan> plan = presenter.PlanRun(
        form, presenter.AllRows(), std::vector<DeviceResult>(3), prompts, c.known);
    EXPECT_EQ(plan.has_value(), c.planned);
    EXPECT_EQ(prompts.questions.size(), c.questions);
    EXPECT_EQ(prompts.messages, c.messages);
    if (!plan) continue;
    EXPECT_EQ(plan->toRun, c.toRun);
    EXPECT_EQ(plan->skipped, c.skipped);
    // The plan carries a result for each row of the list, not just for those it will run. Skipped
    // rows already have their final outcome and message, while the others wait as not run.
    for (size_t row = 0; row < 3; ++row) {
      const bool skipped = std::find(c.skipped.begin(), c.skipped.end(), row) != c.skipped.end();
      EXPECT_EQ(plan->results[row].outcome, skipped ? Outcome::kSkipped : Outcome::kNotRun) << row;
      // V2 is written out here because the cases that skip anything all ask for it, one of them as
      // " V2 " with blanks around it; the message must carry the trimmed text. A new case that
      // skips at another version needs this line changed too.
      if (skipped) EXPECT_EQ(plan->results[row].message, inventory::AtVersionMessage(u"V2"));
    }
  }
}

// Follows one database file through its states in order: absent, created, reopened, then
// overwritten with foreign text. Each step relies on the file the step before left behind.
TEST(BatchInventoryTest, TheWindowsInventoryIsMadeInTheWorkingFolderOnlyToRecordAndAForeignFileIsRefused) {
  test_support::ScratchFolder scratch;
  const std::u16string site = FromUtf8(scratch.Make("site").string());
  const BatchFolders folders = BatchFolders::ForWindow(site, u"", u"/nowhere");
  std::unique_ptr<inventory::Inventory> db;
  std::u16string message;

  // With create false a missing file is not an error: the call succeeds and leaves db null, so a
  // caller has to check the pointer as well as the return value.
  ASSERT_TRUE(OpenWindowInventory(folders, false, db, message));
  EXPECT_EQ(db, nullptr);  // showing the past makes no file
  EXPECT_FALSE(scratch.Exists("site/moravel.db"));

  ASSERT_TRUE(OpenWindowInventory(folders, true, db, message)) << ToUtf8(message);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(scratch.Exists("site/moravel.db"));
  // Drops the open inventory first, so that the next call has to find the file on disk by itself,
  // this time without being allowed to create it.
  db.reset();
  ASSERT_TRUE(OpenWindowInventory(folders, false, db, message));
  EXPECT_NE(db, nullptr);
  db.reset();

  const std::string foreign = "not an inventory at all, but a technician's notes\n";
  // Replaces the closed database with plain text under the same name. The -wal and -shm files are
  // removed as well, since they belong to the old database and could otherwise be taken together
  // with the new content; remove simply returns false if one is not there.
  scratch.Write("site/moravel.db", foreign);
  std::filesystem::remove(scratch.Path("site/moravel.db-wal"));
  std::filesystem::remove(scratch.Path("site/moravel.db-shm"));
  // Permission to create must not turn into permission to overwrite: both modes refuse, leave db
  // null, name the file's path in the message and keep its content byte for byte.
  for (const bool create : {false, true}) {
    EXPECT_FALSE(OpenWindowInventory(folders, create, db, message));
    EXPECT_EQ(db, nullptr);
    EXPECT_TRUE(message.starts_with(kInventoryRefusedPrefix)) << ToUtf8(message);
    EXPECT_NE(ToUtf8(message).find(scratch.Path("site/moravel.db").string()), std::string::npos)
        << ToUtf8(message);
    EXPECT_EQ(scratch.Read("site/moravel.db"), foreign);
  }
}

TEST(BatchInventoryTest, TheRunNamesTheWindowAndKeepsOnlyAnArgumentTheJobTakes) {
  const inventory::RunStart ring = WindowRunStart(*FindJob("ring"), u"30", "list.csv", 5);
  EXPECT_EQ(ring.job, "ring");
  EXPECT_EQ(ring.argument, "30");
  EXPECT_EQ(ring.program, kWindowProgram);
  EXPECT_EQ(ring.list, "list.csv");
  EXPECT_EQ(ring.total, 5);
  // Only checked for being filled in, since its value is not handed in by the test.
  EXPECT_FALSE(ring.started.empty());
  // The version job takes no argument, so text left in the box from another job must not end up in
  // the record.
  EXPECT_EQ(WindowRunStart(*FindJob("version"), u"left over", "", 1).argument, "");
}

TEST(BatchInventoryTest, TheMainDialogsJobIsARunOfItsOwnAndAVersionReadBecomesTheDevicesLast) {
  test_support::ScratchFolder scratch;
  std::string error;
  auto db = inventory::Inventory::Open(scratch.Path("moravel.db").string(), true, error);
  ASSERT_NE(db, nullptr) << error;
  // One outcome of each kind: only this one carries a version, which is what the check on the
  // device at the end depends on.
  WorkflowOutcome read;
  read.kind = OutcomeKind::kOk;
  read.version = u"V2.3";
  WorkflowOutcome refused;
  refused.kind = OutcomeKind::kFailed;
  refused.messages.push_back({u"连接终端失败!", MessageKind::kNoConnection});
  WorkflowOutcome cancelled;
  cancelled.kind = OutcomeKind::kCancelled;
  const struct {
    const char* job;
    const WorkflowOutcome& outcome;
    const char* recorded;
  } cases[] = {{"version", read, "ok"}, {"restart", refused, "failed"},
               {"ring", cancelled, "cancelled"}};
  // The three jobs go to the same address in this order, the version read first. The same argument
  // text is handed to each of them, whether or not the job uses it.
  for (const auto& c : cases) {
    ASSERT_TRUE(RecordSingleJob(*db, *FindJob(c.job), u"10.0.0.1", u"30", c.outcome, 1.5, error))
        << c.job << ": " << error;
  }
  std::vector<inventory::RunRecord> runs;
  ASSERT_TRUE(db->Runs(runs, error)) << error;
  ASSERT_EQ(runs.size(), std::size(cases));
  for (const auto& c : cases) {
    // Looks the run up by its job name, so the test does not depend on the order in which Runs
    // lists them.
    const auto run = std::find_if(runs.begin(), runs.end(),
                                  [&](const inventory::RunRecord& r) { return r.job == c.job; });
    ASSERT_NE(run, runs.end()) << c.job;
    EXPECT_EQ(run->program, kWindowProgram);
    EXPECT_EQ(run->total, 1);
    EXPECT_TRUE(run->ended.has_value());
    std::vector<inventory::ResultRecord> results;
    ASSERT_TRUE(db->RunResults(run->id, results, error)) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, c.recorded) << c.job;
  }
  std::vector<inventory::DeviceRecord> devices;
  ASSERT_TRUE(db->Devices({}, devices, error)) << error;
  // Three runs against one address still make one device. Its version stays V2.3 because a failed
  // or cancelled job without a version must not blank out the one read before.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].version, "V2.3");  // the later jobs read no version
}

// Four devices: two the inventory knows, one it never read, one whose row
// named no address.
struct PastFixture {
  // Declared before rows, which is given this vector's address in the constructor: that way it is
  // destroyed after rows. Use the fixture in place, since a copy's rows could still refer to the
  // first fixture's devices.
  std::vector<batch::Device> devices;
  std::vector<inventory::DeviceRecord> records;
  BatchRows rows;
  PastFixture() {
    for (const auto& [ip, address] : {std::pair{u"10.0.0.1", kFirst}, {u"10.0.0.2", kFirst + 1},
                                      {u"10.0.0.3", kFirst + 2}, {u"x.y", 0u}}) {
      batch::Device device;
      // Rows count from 1 here, taken from the size before the push: the first device gets 0 + 1.
      // The tests index rows from 0, so device.row 1 is row 0 there.
      device.row = static_cast<int>(devices.size()) + 1;
      device.ip = ip;
      device.address = address;
      // Zero stands for text that is no address, as with "x.y", the last entry.
      device.addressParsed = address != 0;
      devices.push_back(device);
    }
    inventory::DeviceRecord atV2;
    atV2.address = kFirst;
    atV2.version = "V2";
    atV2.lastOutcome = "ok";
    // Starts as a copy of atV2, then replaces its address, version and outcome, so no value of the
    // first record remains in those fields.
    inventory::DeviceRecord atV1 = atV2;
    atV1.address = kFirst + 1;
    atV1.version = "V1";
    atV1.lastOutcome = "unconfirmed";
    inventory::DeviceRecord neverRead;
    neverRead.address = kFirst + 2;
    neverRead.lastOutcome = "failed";
    records = {atV1, neverRead, atV2};
    // Devices go in before their past: setting devices clears the past, so the other order would
    // leave the columns blank.
    rows.SetDevices(&devices);
    rows.SetPast(PastOfDevices(devices, records));
  }
};

TEST(BatchInventoryTest, EachRowShowsItsDevicesLastVersionAndResult) {
  PastFixture f;
  // A device with a record but no version shows a blank version and still its last result; the row
  // without an address shows neither.
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"V2", u"成功"}, {u"V1", u"未确认"}, {u"", u"失败"}, {u"", u""}};
  for (size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(f.rows.Cell(row, kBatchColumnLastVersion), expected[row].first) << row;
    EXPECT_EQ(f.rows.Cell(row, kBatchColumnLastResult), expected[row].second) << row;
  }
  EXPECT_EQ(BatchColumnTitle(kBatchColumnLastVersion), u"上次版本");
  EXPECT_EQ(BatchColumnTitle(kBatchColumnLastResult), u"上次结果");
  // The third record has no version and is left out of the map instead of being entered with an
  // empty one, so the skip rule treats that device as unknown.
  EXPECT_EQ(KnownVersions(f.records),
            (std::map<std::uint32_t, std::string>{{kFirst, "V2"}, {kFirst + 1, "V1"}}));
  // A new list knows nothing of the last one's past.
  f.rows.SetDevices(&f.devices);
  EXPECT_EQ(f.rows.Cell(0, kBatchColumnLastVersion), u"");
}

TEST(BatchInventoryTest, SkippedAndNotAtVersionFilterByOutcomeAndByTheVersionAskedFor) {
  PastFixture f;
  std::vector<DeviceResult> results(4);
  // This run's outcomes are set against the past on purpose: row 1 ended ok but was last read at
  // V1, and it still passes as not at V2. Row 0 was skipped, yet it passes when V1 is asked for,
  // since its last version is V2. Rows 2 and 3 keep the default outcome.
  results[0].outcome = Outcome::kSkipped;
  results[1].outcome = Outcome::kOk;
  f.rows.SetResults(results);
  const struct {
    BatchFilter filter;
    std::u16string wanted;
    std::vector<size_t> rows;
  } cases[] = {
      {BatchFilter::kSkipped, u"", {0}},
      {BatchFilter::kNotAtVersion, u"V2", {1, 2, 3}},  // never read counts as not at it
      {BatchFilter::kNotAtVersion, u"V1", {0, 2, 3}},
      {BatchFilter::kNotAtVersion, u"", {0, 1, 2, 3}},  // no version asked for
  };
  for (const auto& c : cases) {
    // The wanted version stays in rows between cases, so each case sets its own before asking
    // Passes, even the one that filters by outcome.
    f.rows.SetWantedVersion(c.wanted);
    std::vector<size_t> passed;
    for (size_t i = 0; i < f.devices.size(); ++i) {
      if (f.rows.Passes(i, c.filter)) passed.push_back(i);
    }
    EXPECT_EQ(passed, c.rows) << ToUtf8(BatchFilterCaption(c.filter)) << " " << ToUtf8(c.wanted);
  }
  EXPECT_EQ(BatchFilterCaption(BatchFilter::kSkipped), u"已跳过");
  EXPECT_EQ(BatchFilterCaption(BatchFilter::kNotAtVersion), u"非此版本");
}

}  // namespace
}  // namespace moravel
