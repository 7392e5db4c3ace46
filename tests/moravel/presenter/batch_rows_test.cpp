/*
 * Checks the cell texts, tones, filters, sort orders and summaries that BatchRows gives for a
 * device list and its results. Rows are addressed by zero-based index, while the devices' own row
 * numbers start at 1, so index 1 is the device with row 2. Fixture hands over the devices and then
 * one result per device in the same order; some tests then take a row through queued, started and
 * finished before reading it back. RunningSummary and FormatDuration are checked on plain counts
 * and seconds, with no rows behind them.
 */
#include "moravel/presenter/batch_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>
#include "tests/moravel/batch/kept_text.h"

namespace moravel {
namespace {

using batch::Device;
using batch::DeviceResult;
using batch::Outcome;

// An address of 0 stands for text that did not parse: it leaves addressParsed false, as for "x.1"
// in Fixture. A test that wants a parsed device must therefore pass a nonzero address matching the
// text, since nothing here derives one from the other.
Device MakeDevice(int row, std::u16string ip, std::uint32_t address, std::u16string name = u"") {
  Device device;
  device.row = row;
  device.ip = batch::testing::Kept(std::move(ip));
  device.addressParsed = address != 0;
  device.address = address;
  device.name = batch::testing::Kept(std::move(name));
  return device;
}

DeviceResult Result(Outcome outcome, std::u16string message) {
  DeviceResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  result.attempts = 1;
  return result;
}

// Five devices that ended five ways, the fifth never run.
struct Fixture {
  // Declared before rows, so the list is built before rows is given its address and is destroyed
  // after it. The name "a" occurs twice on purpose of the tie check, at indexes 1 and 3.
  std::vector<Device> devices = {
      MakeDevice(1, u"10.0.0.9", 0x0A000009, u"b"), MakeDevice(2, u"10.0.0.10", 0x0A00000A, u"a"),
      MakeDevice(3, u"x.1", 0, u"c"), MakeDevice(4, u"9.0.0.1", 0x09000001, u"a"),
      MakeDevice(5, u"10.0.0.2", 0x0A000002, u"d")};
  BatchRows rows;
  Fixture() {
    rows.SetDevices(&devices);
    // Results match devices by position. The default-made fifth one is what reads as 未执行 in the
    // tests below.
    rows.SetResults({Result(Outcome::kOk, u"V1"), Result(Outcome::kFailed, u"连接终端失败!"),
                     Result(Outcome::kUnconfirmed, u"升级后10分钟内设备未重新上线"),
                     Result(Outcome::kCancelled, u""), DeviceResult{}});
  }
  std::vector<size_t> Sorted(int column) const {
    std::vector<size_t> order(devices.size());
    std::iota(order.begin(), order.end(), 0);
    // std::sort does not promise to keep equal elements in order, so the list order expected for
    // ties has to come from Less itself.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return rows.Less(a, b, column); });
    return order;
  }
};

TEST(BatchRowsTest, QueuedAgainARowShowsWaitingWithNoTextOfItsLastRun) {
  Fixture f;
  // Gives row 1 a progress text first, so that the empty progress cell after queueing shows the
  // text was removed.
  f.rows.Progress(1, u"Process:40%");
  f.rows.MarkQueued({1, 2});
  for (size_t row : {1u, 2u}) {
    EXPECT_EQ(f.rows.Cell(row, kBatchColumnState), u"等待") << row;
    EXPECT_EQ(f.rows.Cell(row, kBatchColumnMessage), u"") << row;
    EXPECT_EQ(f.rows.Cell(row, kBatchColumnProgress), u"") << row;
  }
  EXPECT_EQ(f.rows.Cell(0, kBatchColumnMessage), u"V1");  // not queued: kept
  // The second argument is the attempt number that the state cell shows, here 第2次. The message
  // stays empty until Finished brings the new result.
  f.rows.Started(1, 2);
  EXPECT_EQ(f.rows.Cell(1, kBatchColumnState), u"进行中(第2次)");
  EXPECT_EQ(f.rows.Cell(1, kBatchColumnMessage), u"");
  f.rows.Finished(1, Result(Outcome::kOk, u"V2"));
  EXPECT_EQ(f.rows.Cell(1, kBatchColumnState), u"成功");
  EXPECT_EQ(f.rows.Cell(1, kBatchColumnMessage), u"V2");
}

// A device's version text or a list cell with a line break, a tab or an
// escape sequence shows them as escapes: it can break no row of the grid.
TEST(BatchRowsTest, DeviceAndListTextsShowTheirControlCharactersAsEscapes) {
  // The address is 0 because this text is no address; the cell must still show it, with the line
  // break as a backslash and an n.
  std::vector<Device> devices = {MakeDevice(1, u"10.0.0.1\n2", 0, u"a\tb")};
  BatchRows rows;
  rows.SetDevices(&devices);
  rows.SetResults({Result(Outcome::kOk, u"V1\n99\tFORGED\x1b[31m")});
  EXPECT_EQ(rows.Cell(0, kBatchColumnIp), u"10.0.0.1\\n2");
  EXPECT_EQ(rows.Cell(0, kBatchColumnName), u"a\\tb");
  EXPECT_EQ(rows.Cell(0, kBatchColumnMessage), u"V1\\n99\\tFORGED\\x1b[31m");
}

TEST(BatchRowsTest, StateTextAndToneOfEveryOutcome) {
  Fixture f;
  const std::u16string texts[] = {u"成功", u"失败", u"未确认", u"已取消", u"未执行"};
  const StateTone tones[] = {StateTone::kOk, StateTone::kFailed, StateTone::kUnconfirmed,
                             StateTone::kFailed, StateTone::kPlain};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(f.rows.Cell(i, kBatchColumnState), texts[i]) << i;
    EXPECT_EQ(f.rows.Tone(i), tones[i]) << i;
  }
  // Row 0 had the kOk tone just above, so a tone left over from its finished run would show here.
  f.rows.MarkQueued({0});
  EXPECT_EQ(f.rows.Tone(0), StateTone::kPlain);  // waiting rows are not coloured
}

TEST(BatchRowsTest, FiltersKeepTheRowsOfTheirOutcome) {
  Fixture f;
  struct Case {
    BatchFilter filter;
    std::u16string caption;
    std::vector<size_t> rows;
  } cases[] = {
      {BatchFilter::kAll, u"全部", {0, 1, 2, 3, 4}},
      {BatchFilter::kFailed, u"失败", {1, 3}},  // failed and cancelled
      {BatchFilter::kUnconfirmed, u"未确认", {2}},
      {BatchFilter::kNotRun, u"未执行", {4}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> passed;
    for (size_t i = 0; i < f.devices.size(); ++i) {
      // Collects the indexes that pass in list order, so a row wrongly let in and a row wrongly
      // left out both fail the comparison.
      if (f.rows.Passes(i, c.filter)) passed.push_back(i);
    }
    EXPECT_EQ(passed, c.rows) << static_cast<int>(c.filter);
    EXPECT_EQ(BatchFilterCaption(c.filter), c.caption);
  }
}

TEST(BatchRowsTest, EveryColumnSortsByItsOwnOrderAndTiesKeepTheList) {
  Fixture f;
  f.rows.MarkQueued({4});
  f.rows.Started(4, 1);
  struct Case {
    int column;
    std::vector<size_t> order;
  } cases[] = {
      {kBatchColumnRow, {0, 1, 2, 3, 4}},
      // As numbers: 9.0.0.1 < 10.0.0.2 < 10.0.0.9 < 10.0.0.10; unparsed last.
      {kBatchColumnIp, {3, 4, 0, 1, 2}},
      // Running first, then failed, cancelled, unconfirmed, not run, ok.
      {kBatchColumnState, {4, 1, 3, 2, 0}},
      {kBatchColumnName, {1, 3, 0, 2, 4}},  // "a" twice: list order
      {kBatchColumnNumber, {0, 1, 2, 3, 4}},  // all empty
  };
  for (const Case& c : cases) EXPECT_EQ(f.Sorted(c.column), c.order) << c.column;
}

TEST(BatchRowsTest, SummaryCountsEachOutcome) {
  Fixture f;
  // The cancelled device is counted under 失败, which makes 2, so the four figures 1, 2, 1 and 1 add
  // up to the 5 devices.
  EXPECT_EQ(f.rows.IdleSummary(), u"共 5 台   成功 1   失败 2   未确认 1   未执行 1");
  BatchRows empty;
  EXPECT_EQ(empty.IdleSummary(), u"未载入设备列表");
  batch::BatchCounts counts;
  counts.total = 10;
  counts.done = 4;
  counts.ok = 3;
  counts.failed = 1;
  // The figures fit 20 seconds spent on 4 devices: 5 seconds each, so the 6 left need 30, shown as
  // 0:30. With 0 seconds there is no pace to go by and the time reads "--".
  EXPECT_EQ(RunningSummary(counts, 20.0, false, false),
            u"完成 4/10   成功 3   失败 1   剩余 6   剩余时间 0:30");
  EXPECT_EQ(RunningSummary(counts, 0, true, false),
            u"完成 4/10   成功 3   失败 1   剩余 6   剩余时间 --   (正在停止，再按“停止”取消进行中的操作)");
}

TEST(BatchRowsTest, DurationsFromSecondsToHours) {
  // The hour field appears from 3600 seconds on, and minutes are then padded to two digits. 86399
  // is 23 * 3600 + 59 * 60 + 59.
  const std::pair<double, std::u16string> cases[] = {
      {0, u"0:00"}, {59.4, u"0:59"}, {61, u"1:01"}, {3600, u"1:00:00"}, {86399, u"23:59:59"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace moravel
