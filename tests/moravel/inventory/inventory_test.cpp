// The inventory file: its schema brought up from nothing and from an older
// file, refusals that leave a file alone, what a batch records and what the
// queries, the skip rule and --only-failed RUN take from it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "moravel/batch/device_list.h"
#include "moravel/batch/report.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/inventory/inventory.h"
#include "moravel/inventory/inventory_export.h"
#include "moravel/inventory/inventory_location.h"
#include "tests/support/scratch_folder.h"

namespace moravel::inventory {
namespace {

using batch::Device;
using batch::DeviceResult;
using batch::Outcome;

// Runs SQL on a file through SQLite itself, as another program would.
bool RawSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.string().c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::int64_t RawNumber(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open(file.string().c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The first schema as it was released, with one run of two results.
constexpr const char* kVersion1File = R"sql(
CREATE TABLE devices(address INTEGER PRIMARY KEY, ip TEXT NOT NULL, number TEXT, name TEXT,
  first_seen TEXT, last_seen TEXT, version TEXT, version_read TEXT, last_outcome TEXT,
  last_message TEXT, last_run INTEGER);
CREATE TABLE runs(id INTEGER PRIMARY KEY, job TEXT NOT NULL, argument TEXT NOT NULL,
  list TEXT NOT NULL, program TEXT NOT NULL, user TEXT NOT NULL, started TEXT NOT NULL,
  ended TEXT, total INTEGER NOT NULL, ok INTEGER, failed INTEGER, unconfirmed INTEGER,
  skipped INTEGER);
CREATE TABLE results(run INTEGER NOT NULL REFERENCES runs(id), row INTEGER NOT NULL,
  address INTEGER, ip TEXT NOT NULL, outcome TEXT NOT NULL, message TEXT NOT NULL,
  attempts INTEGER NOT NULL, seconds REAL NOT NULL, version_before TEXT, version_after TEXT,
  finished TEXT NOT NULL, PRIMARY KEY(run, row)) WITHOUT ROWID;
INSERT INTO runs VALUES(1, 'version', '', 'site.csv', 'moravel-cli', 'tech',
  '2026-01-05 09:00:00', '2026-01-05 09:01:00', 2, 1, 1, 0, 0);
INSERT INTO results VALUES(1, 1, 2130706433, '127.0.0.1', 'ok', 'V1.0', 1, 0.2, NULL, 'V1.0',
  '2026-01-05 09:00:10');
INSERT INTO results VALUES(1, 2, 2130706434, '127.0.0.2', 'failed', '连接失败', 1, 3.0, NULL,
  NULL, '2026-01-05 09:00:20');
INSERT INTO devices VALUES(2130706433, '127.0.0.1', '1010101101', 'hall', '2026-01-05 09:00:10',
  '2026-01-05 09:00:10', 'V1.0', '2026-01-05 09:00:10', 'ok', 'V1.0', 1);
PRAGMA application_id = 1297241676;
PRAGMA user_version = 1;
)sql";

TEST(InventorySchemaTest, OpensAtTheCurrentVersionFromNothingAndFromEveryOlderFile) {
  struct Case {
    const char* name;
    const char* prepare;  // nullptr: no file; "": an empty file; else SQL for an older file
    size_t runs;
    size_t logOf127_0_0_2;
  };
  const Case cases[] = {
      {"no file", nullptr, 0, 0},
      {"an empty file", "", 0, 0},
      {"version 1 with a run", kVersion1File, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    const auto file = scratch.Path("moravel.db");
    if (c.prepare != nullptr && *c.prepare == '\0') scratch.Write("moravel.db", "");
    if (c.prepare != nullptr && *c.prepare != '\0') {
      ASSERT_TRUE(RawSql(file, c.prepare));
    }
    std::string error;
    auto inventory = Inventory::Open(file.string(), true, error);
    ASSERT_TRUE(inventory) << error;
    std::vector<RunRecord> runs;
    ASSERT_TRUE(inventory->Runs(runs, error)) << error;
    EXPECT_EQ(runs.size(), c.runs);
    std::vector<HistoryEntry> history;
    ASSERT_TRUE(inventory->History(0x7F000002, history, error)) << error;
    ASSERT_EQ(history.size(), c.logOf127_0_0_2);
    if (!history.empty()) {
      // The older file's results became the log's first entries.
      EXPECT_EQ(history[0].outcome, "failed");
      EXPECT_EQ(history[0].message, "连接失败");
      EXPECT_EQ(history[0].job, "version");
      std::vector<DeviceRecord> devices;
      ASSERT_TRUE(inventory->Devices({}, devices, error));
      ASSERT_EQ(devices.size(), 1u);
      EXPECT_EQ(devices[0].version.value_or(""), "V1.0");
    }
    inventory.reset();
    EXPECT_EQ(RawNumber(file, "PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(RawNumber(file, "PRAGMA application_id"), kApplicationId);
    EXPECT_EQ(FileBytes(file).substr(18, 2), std::string("\x02\x02", 2));  // WAL mode
    // Opening again changes nothing further.
    ASSERT_TRUE(Inventory::Open(file.string(), true, error)) << error;
    EXPECT_EQ(RawNumber(file, "SELECT count(*) FROM exchanges"),
              static_cast<std::int64_t>(c.runs ? 2 : 0));
  }
}

// A working inventory with enough rows to fill several pages.
void MakeInventory(const std::filesystem::path& file) {
  std::string error;
  auto inventory = Inventory::Open(file.string(), true, error);
  ASSERT_TRUE(inventory) << error;
  const std::int64_t run = inventory->BeginRun({"version", "", "l.txt", "moravel-cli", "t", "x", 300}, error);
  std::vector<ResultRecord> records;
  for (int i = 1; i <= 300; ++i) {
    ResultRecord r;
    r.row = i;
    r.address = 0x7F000000u + static_cast<std::uint32_t>(i);
    r.ip = "127.0.0." + std::to_string(i);
    r.outcome = "ok";
    r.message = std::string(40, 'v');
    r.versionAfter = r.message;
    r.finished = "2026-01-01 00:00:00";
    records.push_back(r);
  }
  ASSERT_TRUE(inventory->RecordResults(run, records, error)) << error;
  ASSERT_TRUE(RawSql(file, "PRAGMA wal_checkpoint(TRUNCATE)"));
}

TEST(InventoryRefusalTest, AFileThatIsNotAGoodInventoryIsRefusedByNameAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a text file", [](const auto& f) { std::ofstream(f) << "IP,version\n127.0.0.1,V1\n"; },
       "not an inventory (not an SQLite database)"},
      {"another program's database",
       [](const auto& f) { ASSERT_TRUE(RawSql(f, "CREATE TABLE photos(id INTEGER);")); },
       "another program's SQLite database"},
      {"a newer inventory",
       [](const auto& f) {
         ASSERT_TRUE(RawSql(f, "CREATE TABLE t(x); PRAGMA application_id = 1297241676; "
                               "PRAGMA user_version = 99;"));
       },
       "written by a newer Moravel (inventory version 99, this one knows up to 2)"},
      {"a damaged page",
       [](const auto& f) {
         MakeInventory(f);
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(4096 * 2 + 8);
         const std::string garbage(3000, '\xA5');
         io.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
       },
       "damaged"},
      {"a file cut short",
       [](const auto& f) {
         MakeInventory(f);
         std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
       },
       "damaged"},
      {"a folder", [](const auto& f) { std::filesystem::create_directory(f); }, "not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    const auto file = scratch.Path("moravel.db");
    c.make(file);
    const bool folder = std::filesystem::is_directory(file);
    const std::string before = folder ? "" : FileBytes(file);
    std::string error;
    EXPECT_FALSE(Inventory::Open(file.string(), true, error));
    EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (!folder) {
      EXPECT_EQ(FileBytes(file), before);
    }
  }
}

TEST(InventoryRefusalTest, AskingWhereThereIsNoInventoryMakesNone) {
  test_support::ScratchFolder scratch;
  std::string error;
  EXPECT_FALSE(Inventory::Open(scratch.Path("moravel.db").string(), false, error));
  EXPECT_NE(error.find("no inventory here"), std::string::npos) << error;
  EXPECT_TRUE(scratch.List().empty());
}

// A table list: row 2 the hall, row 3 the gate, row 5 an IP cell that is no
// address, row 6 a device whose name would end an SQL text.
struct Site {
  std::vector<Device> devices;
  Site() {
    devices.push_back({2, u"1010101101", u"hall", u"127.0.0.1", true, 0x7F000001});
    devices.push_back({3, u"1010101102", u"=gate", u"127.0.0.2", true, 0x7F000002});
    devices.push_back({5, u"1010101103", u"typo", u"127.0.0", false, 0});
    devices.push_back({6, u"1010101104", u"x'); DROP TABLE devices;--", u"127.0.0.4", true, 0x7F000004});
  }
};

// The front end's observer behind the recorder: the results it was handed
// on, which the recorder had committed first.
class HandedOn final : public batch::BatchObserver {
 public:
  void DeviceFinished(size_t index, const DeviceResult&) override {
    std::lock_guard lock(m_mutex);
    m_indices.push_back(index);
    m_changed.notify_all();
  }
  std::vector<size_t> WaitFor(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_indices.size() >= count; });
    return m_indices;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<size_t> m_indices;
};

DeviceResult Result(Outcome outcome, std::u16string message) {
  DeviceResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  result.attempts = 1;
  result.seconds = 0.5;
  return result;
}

TEST(InventoryRecordingTest, ABatchLeavesItsRunResultsDevicesAndLog) {
  test_support::ScratchFolder scratch;
  std::string error;
  auto inventory = Inventory::Open(scratch.Path("moravel.db").string(), true, error);
  ASSERT_TRUE(inventory) << error;
  const Site site;
  HandedOn front;
  BatchRecorder recorder(*inventory, site.devices, "version", &front);
  ASSERT_TRUE(recorder.Begin({"ignored", "", "site.csv", "moravel-cli", "tech", LocalTimeText(), 4},
                             error))
      << error;
  recorder.DeviceFinished(0, Result(Outcome::kOk, u"V1"));
  recorder.DeviceFinished(1, Result(Outcome::kFailed, u"连接失败"));
  recorder.DeviceFinished(2, Result(Outcome::kFailed, u"IP地址无效"));
  // Handed on in the order they came, once recorded.
  ASSERT_EQ(front.WaitFor(3), std::vector<size_t>({0, 1, 2}));

  // Killed here: what was handed on is recorded, the run is unfinished.
  std::vector<RunRecord> runs;
  ASSERT_TRUE(inventory->Runs(runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].ended);
  EXPECT_EQ(runs[0].job, "version");
  EXPECT_EQ(runs[0].counts.ok, 1);
  EXPECT_EQ(runs[0].counts.failed, 2);

  recorder.DeviceFinished(3, Result(Outcome::kOk, u"V2'--"));
  ASSERT_TRUE(recorder.End(error)) << error;
  EXPECT_TRUE(recorder.Error().empty()) << recorder.Error();
  ASSERT_TRUE(inventory->Runs(runs, error));
  EXPECT_TRUE(runs[0].ended);

  // The row with no address is in the run but names no device.
  std::vector<ResultRecord> results;
  ASSERT_TRUE(inventory->RunResults(runs[0].id, results, error));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_FALSE(results[2].address);
  EXPECT_EQ(results[2].ip, "127.0.0");

  struct Query {
    const char* name;
    DeviceFilter filter;
    std::vector<std::string> ips;
  };
  const Query queries[] = {
      {"all", {}, {"127.0.0.1", "127.0.0.2", "127.0.0.4"}},
      {"at V1", {DeviceFilter::Kind::kVersion, "V1"}, {"127.0.0.1"}},
      // One never read is not at V1 either.
      {"not at V1", {DeviceFilter::Kind::kNotVersion, "V1"}, {"127.0.0.2", "127.0.0.4"}},
      {"not seen since long ago: never seen", {DeviceFilter::Kind::kNotSeenSince, "2000-01-01"},
       {"127.0.0.2"}},
      {"not seen since far ahead", {DeviceFilter::Kind::kNotSeenSince, "9999-12-31"},
       {"127.0.0.1", "127.0.0.2", "127.0.0.4"}},
      {"a version that is SQL", {DeviceFilter::Kind::kVersion, "V2'--"}, {"127.0.0.4"}},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    std::vector<DeviceRecord> devices;
    ASSERT_TRUE(inventory->Devices(q.filter, devices, error)) << error;
    std::vector<std::string> ips;
    for (const auto& d : devices) ips.push_back(d.ip);
    EXPECT_EQ(ips, q.ips);
  }
  std::vector<DeviceRecord> devices;
  ASSERT_TRUE(inventory->Devices({}, devices, error));
  EXPECT_EQ(devices[2].name, "x'); DROP TABLE devices;--");
  EXPECT_EQ(devices[1].number, "1010101102");
  EXPECT_EQ(devices[1].lastOutcome, "failed");
  EXPECT_FALSE(devices[1].firstSeen);

  // A later run from a plain address list keeps the names the table gave
  // and moves only what it learnt.
  std::vector<Device> plain = {{1, u"", u"", u"127.0.0.1", true, 0x7F000001}};
  BatchRecorder second(*inventory, plain, "restart", nullptr);
  ASSERT_TRUE(second.Begin({}, error)) << error;
  second.DeviceFinished(0, Result(Outcome::kOk, u"设备重启成功"));
  ASSERT_TRUE(second.End(error)) << error;
  ASSERT_TRUE(inventory->Devices({DeviceFilter::Kind::kVersion, "V1"}, devices, error));
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "hall");
  EXPECT_EQ(devices[0].lastOutcome, "ok");
  EXPECT_EQ(devices[0].lastMessage, "设备重启成功");
  std::vector<HistoryEntry> history;
  ASSERT_TRUE(inventory->History(0x7F000001, history, error));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].job, "version");
  EXPECT_EQ(history[1].job, "restart");
}

TEST(InventorySkipTest, OnlyDevicesKnownToBeAtTheVersionAreSkipped) {
  const Site site;
  const std::map<std::uint32_t, std::string> versions = {
      {0x7F000001, "V2.3"}, {0x7F000002, "V2.2"}, {0x7F000004, "v2.3"}};
  std::vector<DeviceResult> results(site.devices.size());
  std::vector<size_t> toRun = {0, 1, 2, 3};
  std::vector<size_t> skipped;
  SkipDevicesAtVersion(site.devices, versions, u"V2.3", results, toRun, skipped);
  // At V2.3: skipped. At V2.2, versions that differ in case, and a row with no address: run.
  EXPECT_EQ(skipped, std::vector<size_t>({0}));
  EXPECT_EQ(toRun, std::vector<size_t>({1, 2, 3}));
  EXPECT_EQ(results[0].outcome, Outcome::kSkipped);
  EXPECT_EQ(results[0].message, u"已是版本 V2.3");
  EXPECT_EQ(results[1].outcome, Outcome::kNotRun);
}

TEST(InventoryOnlyFailedTest, ARunNumberIsReadAsAReportIs) {
  test_support::ScratchFolder scratch;
  std::string error;
  auto inventory = Inventory::Open(scratch.Path("moravel.db").string(), true, error);
  ASSERT_TRUE(inventory) << error;
  const Site site;
  HandedOn front;
  BatchRecorder recorder(*inventory, site.devices, "upgrade-ext", &front);
  ASSERT_TRUE(recorder.Begin({}, error)) << error;
  std::vector<DeviceResult> results(site.devices.size());
  results[0] = Result(Outcome::kSkipped, u"已是版本 V2");
  ASSERT_TRUE(recorder.RecordNow({0}, results, error)) << error;
  recorder.DeviceFinished(1, Result(Outcome::kUnconfirmed, u"升级后10分钟内设备未重新上线"));
  recorder.DeviceFinished(3, Result(Outcome::kOk, u"升级成功"));
  front.WaitFor(2);
  // Row 5 (no address) was never finished: the run was killed.

  std::vector<batch::ReportEntry> entries;
  ASSERT_TRUE(EarlierResultsOfRun(*inventory, recorder.Run(), entries, error)) << error;
  std::vector<size_t> toRun;
  ASSERT_TRUE(batch::ApplyEarlierReport(site.devices, entries, results, toRun, error)) << error;
  // Skipped and ok are done; the unconfirmed one starts from its result.
  EXPECT_EQ(toRun, std::vector<size_t>({1, 2}));
  EXPECT_EQ(results[0].outcome, Outcome::kSkipped);
  EXPECT_EQ(results[1].outcome, Outcome::kUnconfirmed);

  EXPECT_FALSE(EarlierResultsOfRun(*inventory, 99, entries, error));
  EXPECT_EQ(error, "the inventory holds no run 99");
}

#ifndef _WIN32
// /proc takes no file, whoever asks; Windows has no such folder.
TEST(InventoryLocationTest, TheWorkingFolderUnlessItTakesNoFile) {
  test_support::ScratchFolder scratch;
  const std::string data = scratch.Make("data").string();
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  struct Case {
    const char* name;
    std::optional<std::string> db;
    std::string folder;
    InventoryLocation expected;
  };
  const std::string site = scratch.Make("site").string();
  const Case cases[] = {
      {"--db off", "off", site, {true, "", ""}},
      {"--db FILE", "other.db", site, {false, "other.db", ""}},
      {"a folder that takes files", std::nullopt, site, {false, site + "/moravel.db", ""}},
      {"a folder that takes none", std::nullopt, "/proc",
       {false, data + "/moravel/moravel.db",
        "the working folder /proc takes no file: the inventory is " + data + "/moravel/moravel.db"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryLocation location;
    std::string error;
    ASSERT_TRUE(LocateInventory(c.db, c.folder, location, error)) << error;
    EXPECT_EQ(location.off, c.expected.off);
    EXPECT_EQ(location.path, c.expected.path);
    EXPECT_EQ(location.notice, c.expected.notice);
  }
  // The trial files are gone again.
  EXPECT_TRUE(scratch.List("site").empty());
  ::unsetenv("XDG_DATA_HOME");
}
#endif

TEST(InventoryExportTest, ChineseHeadersAndNoCellThatRunsAsAFormula) {
  test_support::ScratchFolder scratch;
  DeviceRecord device;
  device.address = 0x7F000001;
  device.ip = "127.0.0.1";
  device.number = "1010101101";
  device.name = "=HYPERLINK(\"x\")";
  device.version = "@V1";
  device.lastOutcome = "ok";
  device.lastMessage = "-1";
  device.lastRun = 3;
  std::string error;
  const std::string csv = scratch.Path("d.csv").string();
  ASSERT_TRUE(ExportDevices({device}, csv, error)) << error;
  EXPECT_EQ(scratch.Read("d.csv"),
            "\xEF\xBB\xBFIP,编号,名称,版本,版本读取时间,首次在线,最后在线,最后结果,最后信息,最后运行\r\n"
            "127.0.0.1,1010101101,\"'=HYPERLINK(\"\"x\"\")\",'@V1,,,,ok,'-1,3\r\n");
  ASSERT_TRUE(ExportDevices({device}, scratch.Path("d.XLSX").string(), error)) << error;
  EXPECT_EQ(scratch.Read("d.XLSX").substr(0, 2), "PK");
  EXPECT_FALSE(ExportDevices({device}, scratch.Path("d.ods").string(), error));
  EXPECT_NE(error.find("an export is a .xlsx or .csv file"), std::string::npos);
  const std::string dated = DatedExportName(true);
  EXPECT_EQ(dated.rfind("设备清单-", 0), 0u);
  EXPECT_EQ(dated.size(), std::string("设备清单-20261218-1030.csv").size()) << dated;
}

}  // namespace
}  // namespace moravel::inventory
