// Windows dialogs from a dialog template (common/dialog/dialog_template.h):
// the template becomes an in-memory DLGTEMPLATEEX with the template's dialog
// units, font, ids, classes, styles and captions, and the dialog manager
// builds it. Windows then turns the dialog units into pixels itself, from
// the font at the monitor's scale, as it does for a resource.
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/dialog/dialog_template.h"

namespace common::win32 {

// What a window adds to its template: the frame, and styles of the window's
// own for some controls (an owner-data list view, a multi-line edit box).
struct DialogFrame {
  bool resizable = false;     // a sizing border and a maximize box
  bool minimizeBox = false;
  bool child = false;         // a child dialog inside another window (no frame)
  struct ControlStyles {
    int id = 0;
    DWORD add = 0;
    DWORD remove = 0;
    DWORD addEx = 0;
  };
  std::vector<ControlStyles> controlStyles;
};

// The DLGTEMPLATEEX; its storage is DWORD-aligned, as the dialog manager
// requires.
class DialogResource {
 public:
  DialogResource(const DialogTemplate& dialog, const DialogFrame& frame = {});
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }
  std::size_t Bytes() const { return m_words.size() * sizeof(WORD); }

 private:
  std::vector<WORD> m_words;
};

// The window style and class a control of the template is made with.
struct ControlWindowStyle {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};
ControlWindowStyle StyleOf(const DialogControl& control);

// A modeless dialog (CreateDialogIndirectParamW) and a modal one
// (DialogBoxIndirectParamW). The template's tab order, when it gives one,
// is applied when the dialog manager hands over WM_INITDIALOG.
HWND CreateTemplateDialog(HINSTANCE instance, HWND owner, const DialogTemplate& dialog,
                          const DialogFrame& frame, DLGPROC procedure, LPARAM parameter);
INT_PTR RunTemplateDialog(HINSTANCE instance, HWND owner, const DialogTemplate& dialog,
                          const DialogFrame& frame, DLGPROC procedure, LPARAM parameter);

// Puts the controls in the template's tab order (a no-op without one).
void ApplyTabOrder(HWND dialog, const DialogTemplate& dialogTemplate);

// A control's rectangle in the dialog's client pixels, as the dialog manager
// placed it from the template's dialog units.
RECT ControlRect(HWND dialog, const DialogControl& control);

}  // namespace common::win32
