/*
 * Lays out the batch window as one constant table of controls and wraps it in a dialog template
 * made on first use. The window's title comes from the presenter and its font from the main
 * dialog, so a change to either shows here too. The table leaves gaps for the job chooser and the
 * progress bar, whose rectangles are in the header.
 */
#include "moravel/presenter/batch_dialog_template.h"

#include <array>

#include "moravel/presenter/batch_presenter.h"
#include "moravel/presenter/moravel_dialog_template.h"

namespace moravel {
namespace {

using common::DialogControl;
using C = common::ControlClass;

// The "16" repeats kDefaultBatchJobs as text, so the two change together. The grid ends at 7 + 466
// = 473 across and 78 + 215 = 293 down, leaving a margin of 7 inside 480 by 300.
constexpr std::array kBatchControls = {
    DialogControl{kStaticId, C::kStatic, common::kStyleVCentre, u"设备列表:", {7, 7, 40, 14}},
    DialogControl{kIdBatchListBox, C::kEdit, common::kStylePlain, u"", {50, 7, 300, 14}},
    DialogControl{kIdBatchPickList, C::kButton, common::kStylePlain, u"打开…", {355, 7, 55, 14}},
    DialogControl{kIdBatchLoadList, C::kButton, common::kStylePlain, u"载入", {415, 7, 58, 14}},
    DialogControl{kStaticId, C::kStatic, common::kStyleVCentre, u"操作:", {7, 26, 40, 14}},
    DialogControl{kStaticId, C::kStatic, common::kStyleVCentre, u"并行数:", {260, 26, 35, 14}},
    DialogControl{kIdBatchParallel, C::kEdit, common::kStyleNumber, u"16", {300, 26, 40, 14}, 3},
    DialogControl{kIdBatchStart, C::kButton, common::kStylePlain, u"开始", {7, 45, 55, 16}},
    DialogControl{kIdBatchStop, C::kButton, common::kStylePlain, u"停止", {67, 45, 55, 16}},
    DialogControl{kIdBatchRetry, C::kButton, common::kStylePlain, u"重试失败项", {127, 45, 65, 16}},
    DialogControl{kIdBatchExport, C::kButton, common::kStylePlain, u"导出报告", {197, 45, 60, 16}},
    DialogControl{kIdBatchSummary, C::kStatic, common::kStylePlain, u"", {7, 66, 466, 9}},
    DialogControl{kIdBatchGrid, C::kListView, common::kStylePlain, u"", {7, 78, 466, 215}},
};

}  // namespace

const common::DialogTemplate& BatchDialogTemplate() {
  static const common::DialogTemplate kTemplate{
      0, kBatchTitle, MainDialogTemplate().fontFace, MainDialogTemplate().fontPoints, 480, 300,
      kBatchControls, {}};
  return kTemplate;
}

}  // namespace moravel
