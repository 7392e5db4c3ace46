// The one message box of the Windows front ends: the system's own box with
// the icon a message asks for, plain text, and the caller's buttons.
// UI thread only; each call blocks until the box is answered.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/dialog/message_icon.h"

namespace common::win32 {

UINT IconFlags(MessageIcon icon);

// A message with one OK button. `owner` may be null (a box of its own).
void ShowMessageBox(HWND owner, MessageIcon icon, std::u16string_view text,
                    std::u16string_view title);

// Yes and No; Esc and the close box answer No.
bool AskYesNo(HWND owner, MessageIcon icon, std::u16string_view text, std::u16string_view title,
              bool defaultYes);

// A question with one to three buttons of its own, in the order given: the
// index of the button pressed, or `escapeIndex` when the box is closed
// without a choice (Esc, the close box). The box keeps Windows' own button
// ids in order (IDOK, IDCANCEL for two buttons whose last one is the escape;
// IDYES, IDNO, IDCANCEL for three), so automation finds them by id as in any
// other box.
int AskWithButtons(HWND owner, MessageIcon icon, std::u16string_view text,
                   std::u16string_view title, const std::vector<std::u16string>& buttons,
                   int defaultIndex, int escapeIndex);

}  // namespace common::win32
