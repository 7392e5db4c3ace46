/*
 * Turns inventory records into rows of text cells and a typed address into its number. Free texts
 * are converted from UTF-8 and passed through VisibleText, while counts and times are only
 * converted. Cells are matched to titles by position alone, so a column added to a row function
 * must be added at the same place in its title function.
 */
#include "moravel/presenter/run_history.h"

#include "moravel/batch/report.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_rows.h"
#include "moravel/presenter/visible_text.h"

namespace moravel {
namespace {

std::u16string Count(std::int64_t value) { return FromUtf8(std::to_string(value)); }

// The outcome as 状态 names it; a name this program does not know as it is.
std::u16string OutcomeShown(const std::string& name) {
  // Left unset until ParseOutcome succeeds, and read only in that case.
  batch::Outcome outcome;
  if (batch::ParseOutcome(name, outcome)) return std::u16string(OutcomeCaption(outcome));
  return VisibleText(FromUtf8(name));
}

}  // namespace

std::vector<std::u16string_view> RunColumnTitles() {
  return {u"编号", u"操作", u"参数", u"程序", u"用户", u"开始",
          u"结束", u"台数", u"成功", u"失败", u"未确认", u"跳过"};
}

std::vector<TextRow> RunRows(const std::vector<inventory::RunRecord>& runs) {
  std::vector<TextRow> rows;
  rows.reserve(runs.size());
  // Nothing is sorted: walking backwards puts the last record given on top.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    // Cancelled devices have no column and count as 失败: 2 failed and 3 cancelled show 5.
    rows.push_back({Count(run->id), VisibleText(FromUtf8(run->job)),
                    VisibleText(FromUtf8(run->argument)), VisibleText(FromUtf8(run->program)),
                    VisibleText(FromUtf8(run->user)), FromUtf8(run->started),
                    run->ended ? FromUtf8(*run->ended) : u"未结束", Count(run->total),
                    Count(run->counts.ok), Count(run->counts.failed + run->counts.cancelled),
                    Count(run->counts.unconfirmed), Count(run->counts.skipped)});
  }
  return rows;
}

std::vector<std::u16string_view> HistoryColumnTitles() {
  return {u"时间", u"运行", u"操作", u"结果", u"信息"};
}

bool HistoryAddress(const std::u16string& typed, std::uint32_t& address, std::u16string& message) {
  const size_t first = typed.find_first_not_of(u" \t");
  const size_t last = typed.find_last_not_of(u" \t");
  // Input of blanks alone has no first character; it is caught here because substr would throw for
  // npos.
  const std::u16string text = first == std::u16string::npos ? u"" : typed.substr(first, last - first + 1);
  if (text.empty() || !ParseDottedAddress(ToUtf8(text), address)) {
    message = kBadHistoryAddressMessage;
    return false;
  }
  return true;
}

std::vector<TextRow> HistoryRows(const std::vector<inventory::HistoryEntry>& entries) {
  std::vector<TextRow> rows;
  rows.reserve(entries.size());
  for (const inventory::HistoryEntry& entry : entries) {
    // Run number 0 leaves the 运行 cell empty instead of showing a 0.
    rows.push_back({FromUtf8(entry.at), entry.run == 0 ? u"" : Count(entry.run),
                    VisibleText(FromUtf8(entry.job)), OutcomeShown(entry.outcome),
                    VisibleText(FromUtf8(entry.message))});
  }
  return rows;
}

}  // namespace moravel
