/*
 * Holds the layouts of the two dialogs as compile-time tables and hands them out as DialogTemplate
 * values. The main table leaves its job captions null; the first call to MainDialogTemplate copies
 * it, fills those captions in from the jobs table by control id and keeps the copy for later
 * calls. The about box and the tab order come straight from their constants. Callers receive
 * references and spans, so the data behind them is static and stays valid.
 */
#include "moravel/app/dialog/moravel_dialog_template.h"

#include <array>

#include "moravel/app/workflows/jobs.h"

namespace moravel {
namespace {

using K = ControlKind;

// A job button's caption comes from the jobs table (kJobCaption marks it),
// so the window, moravel-cli and the batch runner name each job alike.
constexpr const char16_t* kJobCaption = nullptr;

// Each row gives x, y, cx and cy after the caption. The first group box covers x 7 to 271 and y 43
// to 237, so the ring duration button at y 209 with height 23 ends at 232, inside it. Only the IP
// box has an eighth value, a limit of 15 characters, which just fits 255.255.255.255.
constexpr std::array kMainControls = {
    DialogControl{kIdIpBox, K::kEdit, u"", 77, 17, 123, 16, 15},
    DialogControl{kStaticId, K::kStaticVCenter, u"设备IP地址:", 25, 17, 47, 16},
    DialogControl{kIdChooseWorkFolder, K::kPushButton, u"选择工作目录", 230, 14, 93, 23},
    DialogControl{kIdProgressText, K::kStaticCenter, u"", 359, 15, 115, 22},
    DialogControl{kStaticId, K::kGroupBox, u"分机操作区", 7, 43, 264, 194},
    DialogControl{kIdSetDeviceNumber, K::kPushButton, kJobCaption, 17, 57, 74, 23},
    DialogControl{kIdDeviceNumberBox, K::kEdit, u"", 103, 60, 93, 16},
    DialogControl{kIdUploadExtensionConfig, K::kPushButton, kJobCaption, 17, 90, 81, 23},
    DialogControl{kIdResetExtension, K::kPushButton, kJobCaption, 103, 90, 77, 23},
    DialogControl{kIdRestartExtension, K::kPushButton, kJobCaption, 185, 90, 77, 23},
    DialogControl{kIdUpgradeImage, K::kPushButton, kJobCaption, 17, 120, 119, 23},
    DialogControl{kIdUpgradeExtensionPackage, K::kFlatPushButton, kJobCaption, 143, 120, 119, 23},
    DialogControl{kIdSpeakerBuiltIn, K::kPushButton, kJobCaption, 17, 150, 119, 23},
    DialogControl{kIdSpeakerExternal, K::kPushButton, kJobCaption, 143, 150, 119, 23},
    DialogControl{kIdReadVersion, K::kPushButton, kJobCaption, 17, 180, 74, 23},
    DialogControl{kIdVersionBox, K::kEditReadOnly, u"", 103, 184, 107, 18},
    DialogControl{kIdSetRingDuration, K::kPushButton, kJobCaption, 17, 209, 74, 23},
    DialogControl{kIdRingDurationBox, K::kEditNumber, u"", 103, 211, 52, 18},
    DialogControl{kStaticId, K::kGroupBox, u"主机操作区(1.0.17)", 276, 44, 211, 43},
    DialogControl{kIdUploadHostConfigFlashDev, K::kPushButton, kJobCaption, 284, 57, 93, 20},
    DialogControl{kIdReplaceLogo110x90, K::kPushButton, kJobCaption, 385, 57, 93, 20},
    DialogControl{kStaticId, K::kGroupBox, u"主机操作区(v1.1.1)", 275, 91, 211, 64},
    DialogControl{kIdDownloadHostConfig, K::kPushButton, kJobCaption, 284, 103, 93, 20},
    DialogControl{kIdReplaceLogo110x48, K::kPushButton, kJobCaption, 385, 103, 93, 20},
    DialogControl{kIdUploadHostConfigUserDev, K::kPushButton, kJobCaption, 284, 130, 93, 20},
    DialogControl{kStaticId, K::kGroupBox, u"主机操作通用区", 276, 156, 211, 68},
    DialogControl{kIdRestartHost, K::kPushButton, kJobCaption, 284, 168, 93, 20},
    DialogControl{kIdHandsetOn, K::kPushButton, kJobCaption, 385, 168, 93, 20},
    DialogControl{kIdUpgradeHostPackage, K::kPushButton, kJobCaption, 284, 195, 93, 20},
    DialogControl{kIdHandsetOff, K::kPushButton, kJobCaption, 385, 195, 93, 20},
    DialogControl{kStaticId, K::kStatic, u"1.在设备IP地址输入需要被操作设备的IP", 15, 242, 241, 9},
    DialogControl{kStaticId, K::kStatic, u"2.分机编号修改需要输入1开头的10位编号", 15, 258, 249, 9},
    DialogControl{kStaticId, K::kStatic, u"3.替换主机Logo图片格式PNG,大小根据实际版本号决定", 15, 271, 264, 9},
    DialogControl{kStaticId, K::kStatic, u"4.内外喇叭切换，仅支持T36/Q2(v1.2.18 Bate6)以上", 15, 284, 294, 9},
    DialogControl{kStaticId, K::kStatic, u"5.分机呼入响铃时长可设置，仅V7(v1.0.13 Bate 2)以上", 15, 295, 294, 9},
};

constexpr std::array kAboutControls = {
    DialogControl{kStaticId, K::kIcon, nullptr, 11, 17, 20, 20},
    DialogControl{kStaticId, K::kStatic, u"Moravel v1.7", 40, 10, 119, 8},
    DialogControl{kIdOk, K::kDefPushButton, u"确定", 178, 7, 50, 16},
};

// Follows neither the table above nor the screen. Change the 24 together with the list: a longer
// list does not compile, but a shorter one does and ends in ids of 0.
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

const DialogTemplate& MainDialogTemplate() {
  static const auto kControls = [] {
    auto controls = kMainControls;
    for (DialogControl& control : controls) {
      // A control without a job keeps the caption from the table. Only the pointer is copied, so
      // the job's text has to live as long as the template.
      if (const Job* job = FindJobByControl(control.id)) control.caption = job->caption;
    }
    return controls;
  }();
  // The template keeps a span into kControls, not a copy, which is why that array is a static too.
  static const DialogTemplate kTemplate{
      102, u"PC升级工具 V1.8 Bate 3", 494, 315, u"宋体", 9, kControls};
  return kTemplate;
}

const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate kTemplate{
      100, u"关于 Moravel", 235, 55, u"宋体", 9, kAboutControls};
  return kTemplate;
}

std::span<const int> MainDialogTabOrder() { return kMainTabOrder; }

}  // namespace moravel
