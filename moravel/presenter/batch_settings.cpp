/*
 * Works out a report's default path, an upgrade's wait-back and a window's position. Each function
 * computes its answer from its arguments alone, with no shared state and no required order of
 * calls. BatchWaitBack asks OffersWaitBack first, so a ticked box has no effect on other jobs.
 */
#include "moravel/presenter/batch_settings.h"

#include <algorithm>
#include <chrono>

namespace moravel {
namespace {

// Pads but never cuts: 7 at width 2 gives "07".
std::u16string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string ProposedReportPath(const std::u16string& workingFolder, const LocalMinute& now) {
  const std::u16string name = u"批量报告-" + Digits(now.year, 4) + Digits(now.month, 2) +
                              Digits(now.day, 2) + u"-" + Digits(now.hour, 2) +
                              Digits(now.minute, 2) + u".xlsx";
  if (workingFolder.empty()) return name;
  const char16_t last = workingFolder.back();
  if (last == u'/' || last == u'\\') return workingFolder + name;
  // A Windows folder ("D:\\site") keeps its backslashes.
  const bool backslashes = workingFolder.find(u'\\') != std::u16string::npos &&
                           workingFolder.find(u'/') == std::u16string::npos;
  // A folder with both separators, or neither, gets the slash.
  return workingFolder + (backslashes ? u"\\" : u"/") + name;
}

bool OffersWaitBack(const Job& job) { return job.traits.upgrade; }

std::optional<batch::WaitBack> BatchWaitBack(const Job& job, bool ticked, int minutes) {
  if (!ticked || !OffersWaitBack(job)) return std::nullopt;
  batch::WaitBack wait;
  // 0 becomes 1 and 5000 becomes 1440; the limit below uses the clamped figure, so both fields
  // agree.
  wait.minutes = std::clamp(minutes, 1, kMaxWaitBackMinutes);
  wait.limit = std::chrono::minutes(wait.minutes);
  return wait;
}

ScreenRect PlaceWindow(const ScreenRect& wanted, const ScreenRect& anchor,
                       const ScreenRect& available, const FrameMargins& frame) {
  ScreenRect placed;
  placed.width = std::max(1, std::min(wanted.width, available.width - frame.left - frame.right));
  placed.height = std::max(1, std::min(wanted.height, available.height - frame.top - frame.bottom));
  placed.x = anchor.x + (anchor.width - placed.width) / 2;
  placed.y = anchor.y + (anchor.height - placed.height) / 2;
  placed.x = std::min(placed.x, available.x + available.width - placed.width - frame.right);
  placed.y = std::min(placed.y, available.y + available.height - placed.height - frame.bottom);
  // Left and top are corrected last, so they win over right and bottom. On a 1000x800 screen with
  // margins 8, 30, 8, 8, a centred y of -50 ends at 30, keeping the title bar visible.
  placed.x = std::max(placed.x, available.x + frame.left);
  placed.y = std::max(placed.y, available.y + frame.top);
  return placed;
}

}  // namespace moravel
