// The two dialogs of Tabrix described the way their resource templates give
// them: every control with its id, kind, caption and rectangle in dialog
// units. dialog_builder.h turns a description into widgets; keeping the
// layout as data lets tests and the builder agree on ids and captions.
#pragma once

#include <span>
#include <string_view>

namespace tabrix {

// Command and control ids; tests look controls up by these numbers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;  // 退出, Esc and the close box
inline constexpr int kIdGrid = 1000;
inline constexpr int kIdOpenFile = 1001;
inline constexpr int kIdGenerate = 1003;
inline constexpr int kIdInsertRow = 1004;
inline constexpr int kIdCellEditor = 1005;
inline constexpr int kIdDeleteSelected = 1006;
inline constexpr int kIdSaveExcel = 1007;
inline constexpr int kIdHelp = 1008;
inline constexpr int kIdNameChain = 1010;
inline constexpr int kIdStatic = -1;  // static texts and pictures nobody addresses

// The about entry's command id; system commands keep their low four bits for
// the window manager, so only the rest is compared.
inline constexpr int kIdmAboutBox = 16;
inline constexpr std::u16string_view kAboutMenuText = u"关于 Tabrix(&A)...";

enum class ControlKind {
  kPushButton,
  kDefPushButton,
  kAutoCheckBox,
  kEditBox,  // one line, border, centred text, horizontal scrolling
  kListView,  // report view with border
  kStaticText,
  kIcon,  // the application icon
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::u16string_view caption;
  int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
  int resourceId;
  std::u16string_view caption;
  std::u16string_view fontFace;
  int fontPoints;
  int cx, cy;  // client size in dialog units
  std::span<const ControlTemplate> controls;  // in tab order
};

extern const DialogTemplate kMainDialogTemplate;   // resource 102
extern const DialogTemplate kAboutDialogTemplate;  // resource 100

}  // namespace tabrix
