// The layout of Moravel's two dialogs as data: every control with its id,
// kind, caption and place in dialog units, in template order (which is also
// the z-order: group boxes come before the controls drawn over them).
// The Qt layer turns these into widgets (qt_template_builder.h); keeping the
// layout here lets tests and the screenshot script check it without a window.
// All tables are static and immutable; nothing here allocates.
#pragma once

#include <span>

namespace moravel {

enum class ControlKind {
  kPushButton,
  kDefPushButton,  // the default button: Enter clicks it
  kFlatPushButton,
  kEdit,           // one line, scrolls horizontally
  kEditNumber,     // one line, digits only
  kEditReadOnly,
  kStatic,         // left aligned, top
  kStaticVCenter,  // left aligned, vertically centred
  kStaticCenter,   // centred both ways
  kGroupBox,
  kIcon,           // the application icon, drawn at its natural size
};

inline constexpr int kStaticId = -1;  // controls the code never addresses

struct DialogControl {
  int id;
  ControlKind kind;
  const char16_t* caption;  // initial text; nullptr for none
  int x, y, cx, cy;         // dialog units
  int maxLength = 0;        // edit boxes: 0 means no limit
};

struct DialogTemplate {
  int id;
  const char16_t* caption;
  int cx, cy;  // dialog units
  const char16_t* fontFace;
  int fontPoints;
  std::span<const DialogControl> controls;
};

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

const DialogTemplate& MainDialogTemplate();   // template 102
const DialogTemplate& AboutDialogTemplate();  // template 100

// The keyboard focus order of the main dialog, first to last.
std::span<const int> MainDialogTabOrder();

}  // namespace moravel
