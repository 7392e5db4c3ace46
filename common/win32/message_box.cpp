/*
 * Shows the system's message box and maps its answer to a bool or a button index. The calls go
 * through Show; AskWithButtons first picks a stock button set, then lets RelabelHook write the
 * caller's captions over it when the box is activated. The hook finds the captions through
 * t_relabel, which is set just for that call.
 */
#include "common/win32/message_box.h"

#include <algorithm>

#include "common/win32/wide_text.h"

namespace common::win32 {
namespace {

// The box is the system's; its buttons get the caller's captions as it is
// created, through a hook on this thread that lives for the one call.
struct Relabel {
  const std::vector<int>* ids;
  const std::vector<std::u16string>* captions;
  HHOOK hook;
};
// A hook procedure gets no parameter of the caller's, so the data reaches it through here; per
// thread, as the hook is.
thread_local Relabel* t_relabel = nullptr;

LRESULT CALLBACK RelabelHook(int code, WPARAM wParam, LPARAM lParam) {
  Relabel* relabel = t_relabel;
  if (relabel != nullptr && code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    for (std::size_t i = 0; i < relabel->ids->size(); ++i)
      SetDlgItemTextW(box, (*relabel->ids)[i], Wide((*relabel->captions)[i]).c_str());
    // The hook removes itself at the first activation, and null tells AskWithButtons that nothing
    // is left to remove.
    UnhookWindowsHookEx(relabel->hook);
    relabel->hook = nullptr;
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

UINT DefaultFlag(int index) {
  switch (index) {
    case 1: return MB_DEFBUTTON2;
    case 2: return MB_DEFBUTTON3;
    default: return MB_DEFBUTTON1;
  }
}

int Show(HWND owner, UINT flags, std::u16string_view text, std::u16string_view title) {
  // The temporary wide strings live until MessageBoxW returns. Without an owner to disable,
  // MB_TASKMODAL disables the thread's top-level windows instead.
  return MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                     flags | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND);
}

}  // namespace

UINT IconFlags(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return MB_ICONINFORMATION;
    case MessageIcon::kWarning: return MB_ICONWARNING;
    case MessageIcon::kQuestion: return MB_ICONQUESTION;
    case MessageIcon::kStop: return MB_ICONERROR;
    case MessageIcon::kNone: break;
  }
  return 0;
}

void ShowMessageBox(HWND owner, MessageIcon icon, std::u16string_view text,
                    std::u16string_view title) {
  Show(owner, MB_OK | IconFlags(icon), text, title);
}

bool AskYesNo(HWND owner, MessageIcon icon, std::u16string_view text, std::u16string_view title,
              bool defaultYes) {
  return Show(owner, MB_YESNO | IconFlags(icon) | (defaultYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2),
              text, title) == IDYES;
}

int AskWithButtons(HWND owner, MessageIcon icon, std::u16string_view text,
                   std::u16string_view title, const std::vector<std::u16string>& buttons,
                   int defaultIndex, int escapeIndex) {
  const int count = static_cast<int>(buttons.size());
  // The stock set depends on the escape button: with two buttons, escapeIndex 1 gives OK/Cancel,
  // so Esc arrives as IDCANCEL and becomes 1, while escapeIndex 0 gives Yes/No.
  const bool escapeLast = escapeIndex == count - 1;
  UINT type = MB_OK;
  std::vector<int> ids{IDOK};
  if (count == 2) {
    type = escapeLast ? MB_OKCANCEL : MB_YESNO;
    ids = escapeLast ? std::vector<int>{IDOK, IDCANCEL} : std::vector<int>{IDYES, IDNO};
  } else if (count >= 3) {
    type = escapeLast ? MB_YESNOCANCEL : MB_ABORTRETRYIGNORE;
    ids = escapeLast ? std::vector<int>{IDYES, IDNO, IDCANCEL}
                     : std::vector<int>{IDABORT, IDRETRY, IDIGNORE};
  }
  // Buttons after the third are dropped; with none, `ids` ends up empty and the answer is
  // `escapeIndex`.
  std::vector<std::u16string> captions(buttons.begin(), buttons.begin() + std::min(count, 3));
  ids.resize(captions.size());
  Relabel relabel{&ids, &captions, nullptr};
  relabel.hook = SetWindowsHookExW(WH_CBT, RelabelHook, nullptr, GetCurrentThreadId());
  t_relabel = &relabel;
  const int answer = Show(owner, type | IconFlags(icon) | DefaultFlag(defaultIndex), text, title);
  t_relabel = nullptr;
  // Still set when no window was activated, as when the box could not be created.
  if (relabel.hook != nullptr) UnhookWindowsHookEx(relabel.hook);
  if (answer == IDCANCEL && !escapeLast) return escapeIndex;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == answer) return static_cast<int>(i);
  return escapeIndex;
}

}  // namespace common::win32
