// Tabrix's two dialogs as their resource templates give them: every control
// with its id, class, styles, caption and rectangle in dialog units
// (common/dialog/dialog_template.h). Every front end builds its windows from
// these, so ids and captions are the same in all of them and in the tests.
#pragma once

#include <string_view>

#include "common/dialog/dialog_template.h"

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
inline constexpr int kIdStatic = common::kUnaddressedId;

// The about entry's command id; system commands keep their low four bits for
// the window manager, so only the rest is compared.
inline constexpr int kIdmAboutBox = 16;
inline constexpr std::u16string_view kAboutMenuText = u"关于 Tabrix(&A)...";

// Controls in tab order. Both place controls by their sizes
// (DialogRounding::kSizes), as the windows always have.
extern const common::DialogTemplate kMainDialogTemplate;   // resource 102
extern const common::DialogTemplate kAboutDialogTemplate;  // resource 100

}  // namespace tabrix
