// The batch window (批量操作) as a dialog template, for the front ends that
// build their windows from templates (Windows): its controls with the fixed
// ids by which tests and the users' own automation address them. The job
// chooser (a drop-down list) and the progress bar are classes the template
// format does not carry; their places are given beside it.
// Static, immutable data.
#pragma once

#include "common/dialog/dialog_template.h"

namespace moravel {

enum BatchDialogId : int {
  kIdBatchListBox = 1100,     // a device list's path, or typed addresses
  kIdBatchPickList = 1101,    // 打开…
  kIdBatchLoadList = 1102,    // 载入
  kIdBatchJobChooser = 1103,  // the job (drop-down list)
  kIdBatchParallel = 1104,    // 并行数
  kIdBatchStart = 1105,       // 开始
  kIdBatchStop = 1106,        // 停止
  kIdBatchRetry = 1107,       // 重试失败项
  kIdBatchExport = 1108,      // 导出报告
  kIdBatchBar = 1109,         // the progress bar
  kIdBatchSummary = 1110,     // the line above the grid
  kIdBatchGrid = 1111,        // one row per device (BatchRows' cells)
};

const common::DialogTemplate& BatchDialogTemplate();
inline constexpr common::DialogRect kBatchJobChooserRect{50, 26, 200, 120};
inline constexpr common::DialogRect kBatchBarRect{265, 48, 208, 10};

}  // namespace moravel
