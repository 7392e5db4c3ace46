// The layout of Moravel's two dialogs as data (common/dialog/dialog_template.h):
// every control with its id, class, styles, caption and place in dialog
// units, in template order (which is also the z-order: group boxes come
// before the controls drawn over them), and the main dialog's focus order.
// Every front end builds its windows from these; tests and the screenshot
// script check them without a window. Static and immutable.
#pragma once

#include "common/dialog/dialog_template.h"

namespace moravel {

inline constexpr int kStaticId = common::kUnaddressedId;  // controls the code never addresses

// Control ids of the main dialog (template 102).
enum MainDialogId : int {
  kIdIpBox = 1000,
  kIdSetDeviceNumber = 1001,
  kIdDeviceNumberBox = 1002,
  kIdUploadExtensionConfig = 1006,
  kIdProgressText = 1007,
  kIdUpgradeImage = 1008,
  kIdResetExtension = 1009,
  kIdRestartExtension = 1010,
  kIdRestartHost = 1011,
  kIdUploadHostConfigUserDev = 1012,
  kIdUpgradeHostPackage = 1013,
  kIdDownloadHostConfig = 1014,
  kIdChooseWorkFolder = 1015,
  kIdUpgradeExtensionPackage = 1016,
  kIdReadVersion = 1017,
  kIdVersionBox = 1018,
  kIdReplaceLogo110x48 = 1020,
  kIdHandsetOn = 1021,
  kIdHandsetOff = 1022,
  kIdReplaceLogo110x90 = 1023,
  kIdUploadHostConfigFlashDev = 1024,
  kIdSpeakerBuiltIn = 1028,
  kIdSpeakerExternal = 1029,
  kIdRingDurationBox = 1030,
  kIdSetRingDuration = 1031,
};

// Id of the about box's OK button (the platform's standard OK command).
inline constexpr int kIdOk = 1;

// Command id of the about entry appended to the system menu.
inline constexpr int kIdmAboutBox = 0x0010;

// Both convert their rectangles by edges (DialogRounding::kEdges), so
// neighbouring buttons never overlap.
const common::DialogTemplate& MainDialogTemplate();   // template 102
const common::DialogTemplate& AboutDialogTemplate();  // template 100

}  // namespace moravel
