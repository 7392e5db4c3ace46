// The batch window's choices that are not about rows: the name 导出报告
// proposes, whether and how long an upgrade waits for the device to come
// back, and where the window opens on the screen.
#pragma once

#include <optional>
#include <string>

#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/workflow_job.h"

namespace moravel {

// A moment of the local clock, as the window's clock gives it (tests fix it).
struct LocalMinute {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
};

// "批量报告-YYYYMMDD-HHMM.xlsx" in `workingFolder` (the folder's own
// separator; the bare name when no folder is known). A spreadsheet, because
// people open the report; the picker still offers .csv.
std::u16string ProposedReportPath(const std::u16string& workingFolder, const LocalMinute& now);

// The wait-back is offered for the upgrade jobs only, as with --wait-back.
bool OffersWaitBack(const Job& job);
inline constexpr int kDefaultWaitBackMinutes = 10;
inline constexpr int kMaxWaitBackMinutes = 1440;
// The batch's wait-back for `job`: none unless the job is an upgrade and
// the box is ticked; `minutes` is clamped to 1 .. kMaxWaitBackMinutes.
std::optional<batch::WaitBack> BatchWaitBack(const Job& job, bool ticked, int minutes);

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
// What the window system adds around a window's client area.
struct FrameMargins {
  int left = 0;
  int top = 0;  // the title bar
  int right = 0;
  int bottom = 0;
};
// Where a window opens: at `wanted`'s size, but no larger than `available`
// (the screen less its task bars) with the frame around it, centred on
// `anchor` (the owner's client area) and moved so that the whole frame lies
// inside `available`. Returns the client area.
ScreenRect PlaceWindow(const ScreenRect& wanted, const ScreenRect& anchor,
                       const ScreenRect& available, const FrameMargins& frame);

}  // namespace moravel
