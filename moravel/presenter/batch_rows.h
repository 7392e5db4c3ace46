// What the batch window shows of each device, and how its rows are found:
// the texts of the grid's cells (序号, 编号, 名称, IP, 状态, 进度, 信息, and
// from the inventory 上次版本 and 上次结果), the colour class of 状态, the
// filters (全部/失败/未确认/未执行/已跳过/非此版本), the order of a
// column for sorting, and the summary line above the grid. A front end keeps
// one BatchRows per list and asks it; it decides nothing of its own.
//
// Cost: one small state per device and no text built until asked, so a
// 10,000-device list is cheap to keep, sort and filter.
//
// Not thread-safe: the window's thread owns it (the batch's workers report
// to the window, which hands their reports over here on its own thread).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/report.h"

namespace moravel {

enum class BatchRowState { kIdle, kQueued, kRunning, kDone };

// What the inventory knows of one device (empty: nothing).
struct DevicePast {
  std::u16string version;  // the last version read
  std::u16string result;   // the last outcome as 状态 names it
};

// The grid's columns, left to right.
enum BatchColumn : int {
  kBatchColumnRow,
  kBatchColumnNumber,
  kBatchColumnName,
  kBatchColumnIp,
  kBatchColumnState,
  kBatchColumnProgress,
  kBatchColumnMessage,
  kBatchColumnLastVersion,
  kBatchColumnLastResult,
  kBatchColumnCount
};

// The header of a column: "序号", "编号", "名称", "IP", "状态", "进度", "信息",
// "上次版本", "上次结果".
std::u16string_view BatchColumnTitle(int column);

// Which rows the grid shows. 失败 takes the failed and the cancelled devices
// (both need another run); 未确认 the upgrades whose return was not seen;
// 已跳过 the devices skipped for being at the version already; 非此版本 the
// devices whose last version read is not the version asked for (or was
// never read); with no version asked for, every device.
enum class BatchFilter { kAll, kFailed, kUnconfirmed, kNotRun, kSkipped, kNotAtVersion };
inline constexpr BatchFilter kBatchFilters[] = {
    BatchFilter::kAll,    BatchFilter::kFailed,  BatchFilter::kUnconfirmed,
    BatchFilter::kNotRun, BatchFilter::kSkipped, BatchFilter::kNotAtVersion};
// "全部", "失败", "未确认", "未执行", "已跳过", "非此版本".
std::u16string_view BatchFilterCaption(BatchFilter filter);

// How 状态 names an outcome ("成功", "失败", "已跳过", ...).
std::u16string_view OutcomeCaption(batch::Outcome outcome);

// How 状态 is coloured: by the outcome of a device that is neither waiting
// nor running.
enum class StateTone { kPlain, kOk, kFailed, kUnconfirmed };

class BatchRows {
 public:
  // A new list: every device not run yet. The devices must outlive their
  // use here (until the next SetDevices).
  void SetDevices(const std::vector<batch::Device>* devices);
  size_t Size() const { return m_rows.size(); }

  // These devices are about to run: each waits, with nothing left of its
  // last run's progress or message (a row must never show one job's text
  // while it waits for the next). The outcome stays until the device ends.
  void MarkQueued(const std::vector<size_t>& rows);
  void Started(size_t row, int attempt);
  void Progress(size_t row, std::u16string text);
  void Finished(size_t row, batch::DeviceResult result);
  // The batch's final results; the rows whose shown state changed.
  std::vector<size_t> SetResults(const std::vector<batch::DeviceResult>& results);

  // What the inventory knows of each device: its last version and last
  // result, one per row (fewer: the rest know nothing).
  void SetPast(std::vector<DevicePast> past) { m_past = std::move(past); }
  // The version 非此版本 compares with.
  void SetWantedVersion(std::u16string version) { m_wantedVersion = std::move(version); }

  const std::vector<batch::DeviceResult>& Results() const { return m_results; }
  BatchRowState State(size_t row) const { return m_rows[row].state; }

  std::u16string Cell(size_t row, int column) const;
  StateTone Tone(size_t row) const;
  bool Passes(size_t row, BatchFilter filter) const;
  // A strict order of two rows by a column, for sorting: 序号 and IP as
  // numbers (addresses that are not parsed after all others, by text), 状态
  // running, waiting, then failed, cancelled, unconfirmed, not run, ok, the
  // texts by their characters; equal rows keep the list's order.
  bool Less(size_t a, size_t b, int column) const;

  // Before any batch ("未载入设备列表" without a list), and after one.
  std::u16string IdleSummary() const;

 private:
  struct Row {
    BatchRowState state = BatchRowState::kIdle;
    int attempt = 0;
    std::u16string progress;
  };
  int StateRank(size_t row) const;

  const std::vector<batch::Device>* m_devices = nullptr;
  std::vector<batch::DeviceResult> m_results;
  std::vector<Row> m_rows;
  const DevicePast& Past(size_t row) const;
  std::vector<DevicePast> m_past;
  std::u16string m_wantedVersion;
};

// The line above the grid while a batch runs: done/total, ok, failed, left,
// the time left (from the pace so far), and whether it is stopping or
// cancelling.
std::u16string RunningSummary(const batch::BatchCounts& counts, double elapsedSeconds,
                              bool stopping, bool cancelled);

// The seconds a batch still needs at the pace so far (the devices left
// times the time a done one took); nothing before the first is done.
std::optional<double> SecondsLeft(const batch::BatchCounts& counts, double elapsedSeconds);

// "m:ss", or "h:mm:ss" from an hour on.
std::u16string FormatDuration(double seconds);

}  // namespace moravel
