/*
 * Keeps both dialogs as compile-time tables and hands each out as one shared template. In the main
 * table the job buttons have empty captions; the first call of MainDialogTemplate copies the
 * table, looks up each control's id among the jobs and fills in the captions found. Later calls
 * return the same object. The about box needs no such step, as its table is complete.
 */
#include "moravel/presenter/moravel_dialog_template.h"

#include <array>

#include "moravel/app/workflows/jobs.h"

namespace moravel {
namespace {

using common::DialogControl;
using C = common::ControlClass;

// A job button's caption comes from the jobs table (kJobCaption marks it),
// so the window, moravel-cli and the batch runner name each job alike.
constexpr std::u16string_view kJobCaption{};

// A row gives id, class, style, caption and a rectangle as x, y, width, height: the IP box runs
// from x 77 to 200 and from y 17 to 33. A new job button needs kJobCaption and an id that the jobs
// table knows, otherwise its caption stays empty.
constexpr std::array kMainControls = {
    DialogControl{kIdIpBox, C::kEdit, common::kStylePlain, u"", {77, 17, 123, 16}, 15},
    DialogControl{kStaticId, C::kStatic, common::kStyleVCentre, u"设备IP地址:", {25, 17, 47, 16}},
    DialogControl{kIdChooseWorkFolder, C::kButton, common::kStylePlain, u"选择工作目录", {230, 14, 93, 23}},
    DialogControl{kIdProgressText, C::kStatic, common::kStyleCentre | common::kStyleVCentre, u"", {359, 15, 115, 22}},
    DialogControl{kStaticId, C::kGroupBox, common::kStylePlain, u"分机操作区", {7, 43, 264, 194}},
    DialogControl{kIdSetDeviceNumber, C::kButton, common::kStylePlain, kJobCaption, {17, 57, 74, 23}},
    DialogControl{kIdDeviceNumberBox, C::kEdit, common::kStylePlain, u"", {103, 60, 93, 16}},
    DialogControl{kIdUploadExtensionConfig, C::kButton, common::kStylePlain, kJobCaption, {17, 90, 81, 23}},
    DialogControl{kIdResetExtension, C::kButton, common::kStylePlain, kJobCaption, {103, 90, 77, 23}},
    DialogControl{kIdRestartExtension, C::kButton, common::kStylePlain, kJobCaption, {185, 90, 77, 23}},
    DialogControl{kIdUpgradeImage, C::kButton, common::kStylePlain, kJobCaption, {17, 120, 119, 23}},
    DialogControl{kIdUpgradeExtensionPackage, C::kButton, common::kStyleFlat, kJobCaption, {143, 120, 119, 23}},
    DialogControl{kIdSpeakerBuiltIn, C::kButton, common::kStylePlain, kJobCaption, {17, 150, 119, 23}},
    DialogControl{kIdSpeakerExternal, C::kButton, common::kStylePlain, kJobCaption, {143, 150, 119, 23}},
    DialogControl{kIdReadVersion, C::kButton, common::kStylePlain, kJobCaption, {17, 180, 74, 23}},
    DialogControl{kIdVersionBox, C::kEdit, common::kStyleReadOnly, u"", {103, 184, 107, 18}},
    DialogControl{kIdSetRingDuration, C::kButton, common::kStylePlain, kJobCaption, {17, 209, 74, 23}},
    DialogControl{kIdRingDurationBox, C::kEdit, common::kStyleNumber, u"", {103, 211, 52, 18}},
    DialogControl{kStaticId, C::kGroupBox, common::kStylePlain, u"主机操作区(1.0.17)", {276, 44, 211, 43}},
    DialogControl{kIdUploadHostConfigFlashDev, C::kButton, common::kStylePlain, kJobCaption, {284, 57, 93, 20}},
    DialogControl{kIdReplaceLogo110x90, C::kButton, common::kStylePlain, kJobCaption, {385, 57, 93, 20}},
    DialogControl{kStaticId, C::kGroupBox, common::kStylePlain, u"主机操作区(v1.1.1)", {275, 91, 211, 64}},
    DialogControl{kIdDownloadHostConfig, C::kButton, common::kStylePlain, kJobCaption, {284, 103, 93, 20}},
    DialogControl{kIdReplaceLogo110x48, C::kButton, common::kStylePlain, kJobCaption, {385, 103, 93, 20}},
    DialogControl{kIdUploadHostConfigUserDev, C::kButton, common::kStylePlain, kJobCaption, {284, 130, 93, 20}},
    DialogControl{kStaticId, C::kGroupBox, common::kStylePlain, u"主机操作通用区", {276, 156, 211, 68}},
    DialogControl{kIdRestartHost, C::kButton, common::kStylePlain, kJobCaption, {284, 168, 93, 20}},
    DialogControl{kIdHandsetOn, C::kButton, common::kStylePlain, kJobCaption, {385, 168, 93, 20}},
    DialogControl{kIdUpgradeHostPackage, C::kButton, common::kStylePlain, kJobCaption, {284, 195, 93, 20}},
    DialogControl{kIdHandsetOff, C::kButton, common::kStylePlain, kJobCaption, {385, 195, 93, 20}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"1.在设备IP地址输入需要被操作设备的IP", {15, 242, 241, 9}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"2.分机编号修改需要输入1开头的10位编号", {15, 258, 249, 9}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"3.替换主机Logo图片格式PNG,大小根据实际版本号决定", {15, 271, 264, 9}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"4.内外喇叭切换，仅支持T36/Q2(v1.2.18 Bate6)以上", {15, 284, 294, 9}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"5.分机呼入响铃时长可设置，仅V7(v1.0.13 Bate 2)以上", {15, 295, 294, 9}},
};

// The texts here are shown as written, since AboutDialogTemplate does no lookup in the jobs table.
constexpr std::array kAboutControls = {
    DialogControl{kStaticId, C::kIcon, common::kStylePlain, u"", {11, 17, 20, 20}},
    DialogControl{kStaticId, C::kStatic, common::kStylePlain, u"Moravel v1.7", {40, 10, 119, 8}},
    DialogControl{kIdOk, C::kButton, common::kStyleDefault, u"确定", {178, 7, 50, 16}},
};

// Every main control with an id of its own is listed once, except the progress text, which is a
// static. The order differs from the layout: the device number box stands beside its button but
// comes twelfth, while the button comes second. Keep the size in step with the list: a surplus
// entry does not compile, and a missing one leaves an id of 0 at the end.
constexpr std::array<int, 24> kMainTabOrder = {
    kIdIpBox, kIdSetDeviceNumber, kIdUploadExtensionConfig, kIdUpgradeImage,
    kIdResetExtension, kIdRestartExtension, kIdUploadHostConfigUserDev,
    kIdUpgradeHostPackage, kIdDownloadHostConfig, kIdRestartHost,
    kIdUpgradeExtensionPackage, kIdDeviceNumberBox, kIdChooseWorkFolder,
    kIdReadVersion, kIdVersionBox, kIdReplaceLogo110x48, kIdHandsetOn,
    kIdHandsetOff, kIdReplaceLogo110x90, kIdUploadHostConfigFlashDev,
    kIdSpeakerBuiltIn, kIdSpeakerExternal, kIdRingDurationBox, kIdSetRingDuration,
};

}  // namespace

// Both locals are static, so the filled table lives as long as the template built from it, and the
// language makes their first initialisation happen once even with several threads calling.
const common::DialogTemplate& MainDialogTemplate() {
  static const auto kControls = [] {
    auto controls = kMainControls;
    for (DialogControl& control : controls) {
      // A job found by id overrides whatever caption the row holds; a row without a job keeps its
      // own, such as the group box titles and the notes at the bottom.
      if (const Job* job = FindJobByControl(control.id)) control.caption = job->caption;
    }
    return controls;
  }();
  // The size is in dialog units and has to enclose the table: the right-hand group box ends at 276
  // + 211 = 487 of 494, the last note at 295 + 9 = 304 of 315.
  static const common::DialogTemplate kTemplate{
      102, u"PC升级工具 V1.8 Bate 3", u"宋体", 9, 494, 315, kControls, kMainTabOrder};
  return kTemplate;
}

const common::DialogTemplate& AboutDialogTemplate() {
  // The focus order is left empty here. The OK button ends at 178 + 50 = 228 of 235 units.
  static const common::DialogTemplate kTemplate{
      100, u"关于 Moravel", u"宋体", 9, 235, 55, kAboutControls, {}};
  return kTemplate;
}

}  // namespace moravel
