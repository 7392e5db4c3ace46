/*
 * Turns per-device batch state into grid texts, colours, filter answers and sort order. SetDevices
 * sizes the result and row arrays to the list, and a device's position there is the index used
 * everywhere else. MarkQueued, Started, Progress and Finished then move single rows along, and
 * SetResults settles whatever is still waiting or running. Cell, Tone, Passes and Less derive
 * their answers from those arrays at each call, so nothing shown is cached. The running summary is
 * apart from this: it works from the batch's counts and the elapsed time alone.
 */
#include "moravel/presenter/batch_rows.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "moravel/presenter/visible_text.h"

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

std::u16string Number(long long value) {
  const std::string digits = std::to_string(value);
  // Decimal digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
  return std::u16string(digits.begin(), digits.end());
}

std::u16string TwoDigits(long long value) {
  return (value < 10 ? u"0" : u"") + Number(value);
}

std::u16string_view OutcomeTextOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk: return u"成功";
    case Outcome::kFailed: return u"失败";
    case Outcome::kCancelled: return u"已取消";
    case Outcome::kUnconfirmed: return u"未确认";
    case Outcome::kNotRun: return u"未执行";
    case Outcome::kSkipped: return u"已跳过";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new outcome lacks its text.
  return {};
}

}  // namespace

std::u16string_view OutcomeCaption(Outcome outcome) { return OutcomeTextOf(outcome); }

std::u16string_view BatchColumnTitle(int column) {
  static constexpr std::u16string_view kTitles[kBatchColumnCount] = {
      u"序号", u"编号", u"名称", u"IP", u"状态", u"进度", u"信息", u"上次版本", u"上次结果"};
  if (column < 0 || column >= kBatchColumnCount) return {};
  return kTitles[column];
}

std::u16string_view BatchFilterCaption(BatchFilter filter) {
  switch (filter) {
    case BatchFilter::kAll: return u"全部";
    case BatchFilter::kFailed: return u"失败";
    case BatchFilter::kUnconfirmed: return u"未确认";
    case BatchFilter::kNotRun: return u"未执行";
    case BatchFilter::kSkipped: return u"已跳过";
    case BatchFilter::kNotAtVersion: return u"非此版本";
  }
  return {};
}

// m_results and m_rows get the same length here and keep it, which is why one bounds check on
// m_rows covers both. The past is kept by row index and would belong to the wrong devices, so it
// is dropped: call SetPast after this, not before. The wanted version stays. A null list leaves no
// rows.
void BatchRows::SetDevices(const std::vector<batch::Device>* devices) {
  m_devices = devices;
  const size_t count = devices ? devices->size() : 0;
  m_results.assign(count, DeviceResult{});
  m_rows.assign(count, Row{});
  m_past.clear();
}

const DevicePast& BatchRows::Past(size_t row) const {
  // Shared empty entry with static lifetime, so a reference can be returned for rows beyond a
  // shorter m_past.
  static const DevicePast kNothing;
  return row < m_past.size() ? m_past[row] : kNothing;
}

// The attempt number is left alone, as Cell reads it only for a running row and Started sets it
// first.
void BatchRows::MarkQueued(const std::vector<size_t>& rows) {
  for (size_t row : rows) {
    if (row >= m_rows.size()) continue;
    m_rows[row].state = BatchRowState::kQueued;
    m_rows[row].progress.clear();
    m_results[row].message.clear();
  }
}

void BatchRows::Started(size_t row, int attempt) {
  if (row >= m_rows.size()) return;
  m_rows[row].state = BatchRowState::kRunning;
  m_rows[row].attempt = attempt;
  // A second attempt must not open with the progress text of the first.
  m_rows[row].progress.clear();
}

void BatchRows::Progress(size_t row, std::u16string text) {
  if (row < m_rows.size()) m_rows[row].progress = std::move(text);
}

void BatchRows::Finished(size_t row, DeviceResult result) {
  if (row >= m_rows.size()) return;
  m_rows[row].state = BatchRowState::kDone;
  m_results[row] = std::move(result);
}

// Compares each row with its stored result before overwriting it, so only rows that would look
// different are returned. Say row 0 has finished ok, row 1 runs and row 2 waits; final results of
// the same ok, cancelled and not run return {1, 2}, with row 1 done and row 2 idle.
std::vector<size_t> BatchRows::SetResults(const std::vector<DeviceResult>& results) {
  std::vector<size_t> changed;
  // Results are matched to rows by position, so a list of another length is ignored whole and no
  // row changes.
  if (results.size() != m_results.size()) return changed;
  for (size_t i = 0; i < results.size(); ++i) {
    Row& row = m_rows[i];
    // Taken before the state is changed below. An active row counts as changed even when its
    // result is equal, because its cell goes from waiting or running to an outcome.
    const bool wasActive = row.state == BatchRowState::kQueued || row.state == BatchRowState::kRunning;
    if (wasActive || results[i].outcome != m_results[i].outcome ||
        results[i].message != m_results[i].message) {
      changed.push_back(i);
    }
    m_results[i] = results[i];
    // A device the batch never reached is idle again, not waiting.
    if (wasActive) {
      row.state = results[i].outcome == Outcome::kNotRun ? BatchRowState::kIdle : BatchRowState::kDone;
    }
  }
  return changed;
}

std::u16string BatchRows::Cell(size_t i, int column) const {
  // m_rows has the length the list had at SetDevices, so this check protects the device lookup
  // only while the list keeps that length.
  if (!m_devices || i >= m_rows.size()) return {};
  const batch::Device& device = (*m_devices)[i];
  const Row& row = m_rows[i];
  switch (column) {
    case kBatchColumnRow: return Number(device.row);
    // Texts from the list and from the device, with their control
    // characters as escapes: a version text or a cell can break no row.
    case kBatchColumnNumber: return VisibleText(device.number);
    case kBatchColumnName: return VisibleText(device.name);
    case kBatchColumnIp: return VisibleText(device.ip);
    case kBatchColumnState:
      if (row.state == BatchRowState::kQueued) return u"等待";
      if (row.state == BatchRowState::kRunning) {
        // The first attempt shows no number; attempt 2 reads "进行中(第2次)".
        return row.attempt > 1 ? u"进行中(第" + Number(row.attempt) + u"次)" : u"进行中";
      }
      // Idle and done rows both show the stored outcome.
      return std::u16string(OutcomeTextOf(m_results[i].outcome));
    case kBatchColumnProgress: return row.progress;
    case kBatchColumnMessage: return VisibleText(m_results[i].message);
    case kBatchColumnLastVersion: return VisibleText(Past(i).version);
    case kBatchColumnLastResult: return Past(i).result;
    default: return {};
  }
}

StateTone BatchRows::Tone(size_t i) const {
  if (i >= m_rows.size()) return StateTone::kPlain;
  const BatchRowState state = m_rows[i].state;
  // The stored outcome of an active row is from its previous run, so it must not colour the cell.
  if (state == BatchRowState::kQueued || state == BatchRowState::kRunning) return StateTone::kPlain;
  switch (m_results[i].outcome) {
    case Outcome::kOk:
    case Outcome::kSkipped: return StateTone::kOk;
    case Outcome::kFailed:
    case Outcome::kCancelled: return StateTone::kFailed;
    case Outcome::kUnconfirmed: return StateTone::kUnconfirmed;
    case Outcome::kNotRun: return StateTone::kPlain;
  }
  return StateTone::kPlain;
}

// Goes by the stored outcome, not the row state: a failed device queued again still passes the
// failed filter until its new result arrives.
bool BatchRows::Passes(size_t i, BatchFilter filter) const {
  if (i >= m_rows.size()) return false;
  const Outcome outcome = m_results[i].outcome;
  switch (filter) {
    case BatchFilter::kAll: return true;
    case BatchFilter::kFailed: return outcome == Outcome::kFailed || outcome == Outcome::kCancelled;
    case BatchFilter::kUnconfirmed: return outcome == Outcome::kUnconfirmed;
    case BatchFilter::kNotRun: return outcome == Outcome::kNotRun;
    case BatchFilter::kSkipped: return outcome == Outcome::kSkipped;
    case BatchFilter::kNotAtVersion:
      // A device with no known version has an empty text, which differs from any wanted version,
      // so it passes.
      return m_wantedVersion.empty() || Past(i).version != m_wantedVersion;
  }
  return false;
}

// Activity outranks outcome: a failed device that is queued again ranks 1, not 2. There is no
// bounds check here; Less makes it before calling.
int BatchRows::StateRank(size_t i) const {
  if (m_rows[i].state == BatchRowState::kRunning) return 0;
  if (m_rows[i].state == BatchRowState::kQueued) return 1;
  switch (m_results[i].outcome) {
    case Outcome::kFailed: return 2;
    case Outcome::kCancelled: return 3;
    case Outcome::kUnconfirmed: return 4;
    case Outcome::kNotRun: return 5;
    case Outcome::kSkipped: return 6;
    case Outcome::kOk: return 7;
  }
  return 8;
}

// The position as second member also makes the order strict: a row compared with itself gives
// false, as std::sort requires.
bool BatchRows::Less(size_t a, size_t b, int column) const {
  if (!m_devices || a >= m_rows.size() || b >= m_rows.size()) return a < b;
  const batch::Device& da = (*m_devices)[a];
  const batch::Device& db = (*m_devices)[b];
  // Each branch gives the column's order as a pair whose second member is
  // the list position, so that equal rows keep the list's order.
  switch (column) {
    case kBatchColumnRow: return std::pair(da.row, a) < std::pair(db.row, b);
    case kBatchColumnIp:
      if (da.addressParsed != db.addressParsed) return da.addressParsed;
      if (da.addressParsed) return std::pair(da.address, a) < std::pair(db.address, b);
      return std::tie(da.ip, a) < std::tie(db.ip, b);
    // A pair rather than std::tie, which cannot bind the temporaries StateRank returns.
    case kBatchColumnState: return std::pair(StateRank(a), a) < std::pair(StateRank(b), b);
    case kBatchColumnNumber: return std::tie(da.number, a) < std::tie(db.number, b);
    case kBatchColumnName: return std::tie(da.name, a) < std::tie(db.name, b);
    case kBatchColumnProgress: return std::tie(m_rows[a].progress, a) < std::tie(m_rows[b].progress, b);
    case kBatchColumnMessage:
      return std::tie(m_results[a].message, a) < std::tie(m_results[b].message, b);
    case kBatchColumnLastVersion:
      return std::tie(Past(a).version, a) < std::tie(Past(b).version, b);
    case kBatchColumnLastResult:
      return std::tie(Past(a).result, a) < std::tie(Past(b).result, b);
    default: return a < b;
  }
}

// Skipped counts as ok and cancelled as failed, so the figures add up to the total. Two ok, one
// skipped, one cancelled and one not run give 共 5, 成功 3, 失败 1, 未执行 1; the unconfirmed figure
// appears only above zero.
std::u16string BatchRows::IdleSummary() const {
  if (m_results.empty()) return u"未载入设备列表";
  size_t ok = 0, failed = 0, unconfirmed = 0, notRun = 0;
  for (const DeviceResult& result : m_results) {
    switch (result.outcome) {
      case Outcome::kOk:
      case Outcome::kSkipped: ++ok; break;
      case Outcome::kUnconfirmed: ++unconfirmed; break;
      case Outcome::kNotRun: ++notRun; break;
      case Outcome::kFailed:
      case Outcome::kCancelled: ++failed; break;
    }
  }
  std::u16string text = u"共 " + Number(static_cast<long long>(m_results.size())) + u" 台   成功 " +
                        Number(static_cast<long long>(ok)) + u"   失败 " +
                        Number(static_cast<long long>(failed));
  if (unconfirmed > 0) text += u"   未确认 " + Number(static_cast<long long>(unconfirmed));
  return text + u"   未执行 " + Number(static_cast<long long>(notRun));
}

std::u16string RunningSummary(const batch::BatchCounts& counts, double elapsedSeconds,
                              bool stopping, bool cancelled) {
  // Unsigned subtraction: done must not exceed total.
  const size_t left = counts.total - counts.done;
  const std::optional<double> secondsLeft = SecondsLeft(counts, elapsedSeconds);
  const std::u16string timeLeft = secondsLeft ? FormatDuration(*secondsLeft) : u"--";
  std::u16string text = u"完成 " + Number(static_cast<long long>(counts.done)) + u"/" +
                        Number(static_cast<long long>(counts.total)) + u"   成功 " +
                        Number(static_cast<long long>(counts.ok)) + u"   失败 " +
                        Number(static_cast<long long>(counts.failed)) + u"   剩余 " +
                        Number(static_cast<long long>(left)) + u"   剩余时间 " + timeLeft;
  // Cancelling wins when both flags are set.
  if (cancelled) text += u"   (正在取消)";
  else if (stopping) text += u"   (正在停止，再按“停止”取消进行中的操作)";
  return text;
}

// With 4 of 10 devices done in 60 seconds, the other 6 need 6 * 60 / 4 = 90 seconds. The guard
// also keeps done = 0 out of the division.
std::optional<double> SecondsLeft(const batch::BatchCounts& counts, double elapsedSeconds) {
  if (counts.done == 0 || elapsedSeconds <= 0) return std::nullopt;
  return static_cast<double>(counts.total - counts.done) * elapsedSeconds /
         static_cast<double>(counts.done);
}

std::u16string FormatDuration(double seconds) {
  // Rounds to whole seconds before splitting, so 59.5 becomes "1:00" and not "0:60"; negative
  // input counts as 0. 3725 seconds give h 1, m 62 % 60 = 2, s 5: "1:02:05".
  const long long total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return Number(h) + u":" + TwoDigits(m) + u":" + TwoDigits(s);
  return Number(m) + u":" + TwoDigits(s);
}

}  // namespace moravel
