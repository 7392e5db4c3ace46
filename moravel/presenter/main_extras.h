// The controls Moravel's main dialog adds to template 102, the same on every
// front end: where they stand (dialog units, in free corners of the
// template, so no control of the template moves) and the fixed ids by which
// tests and the users' own automation address them on Windows.
// Static, immutable data.
#pragma once

#include <span>

#include "common/dialog/dialog_template.h"

namespace moravel {

enum MainExtraId : int {
  kIdCancelWork = 1040,      // 取消: live only while a job runs
  kIdProgressBar = 1041,     // under control 1007, repeating its text
  kIdBatchButton = 1042,     // 批量操作…
  kIdWorkingFolderLine = 1043,  // "工作目录：" and the folder
};

struct MainExtraControl {
  MainExtraId id;
  const char16_t* caption;  // empty for the bar and the folder line
  common::DialogRect rect;
};

// 取消 sits left of the bar, in the gap between the folder button and
// control 1007; the bar in the strip between the top row and the host group
// boxes; the batch button in the corner right of the hints, below the host
// group boxes; the folder line under the IP box, above the extension group
// box.
std::span<const MainExtraControl> MainExtraControls();
const MainExtraControl& MainExtra(MainExtraId id);

}  // namespace moravel
