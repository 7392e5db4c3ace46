/*
 * Builds a dialog template in memory and runs it through the dialog manager. DialogResource writes
 * the header and then one item per control, with StyleOf giving the class and styles and the
 * frame's extra styles laid over them. The two functions that start a dialog put the caller's
 * procedure and parameter in a DialogState and pass Thunk as the procedure; Thunk keeps the real
 * one as a window property at WM_INITDIALOG and forwards messages to it from then on.
 */
#include "common/win32/dialog_resource.h"

#include <commctrl.h>

#include <string_view>

namespace common::win32 {
namespace {

class Writer {
 public:
  explicit Writer(std::vector<WORD>& words) : m_words(words) {}
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value) {
    // Low word first, as a DWORD lies in memory: 0x80000000 goes out as 0x0000, 0x8000.
    Word(static_cast<WORD>(value & 0xFFFF));
    Word(static_cast<WORD>(value >> 16));
  }
  // Keeps the low 16 bits, so -1 becomes 0xFFFF.
  void Short(int value) { Word(static_cast<WORD>(static_cast<short>(value))); }
  void Text(std::u16string_view text) {
    for (char16_t unit : text) Word(unit);
    Word(0);
  }
  void Text(const wchar_t* text) {
    for (; *text != 0; ++text) Word(static_cast<WORD>(*text));
    Word(0);
  }
  // Items start on a DWORD boundary of the template.
  void AlignDword() {
    if (m_words.size() % 2 != 0) Word(0);
  }

 private:
  std::vector<WORD>& m_words;
};

DWORD DialogStyle(const DialogFrame& frame) {
  // A child takes none of the frame options. DS_SETFONT stands in both styles because the
  // constructor writes the font fields in either case.
  if (frame.child) return DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CLIPCHILDREN;
  DWORD style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  style |= frame.resizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : DS_MODALFRAME;
  if (frame.minimizeBox) style |= WS_MINIMIZEBOX;
  return style;
}

const DialogFrame::ControlStyles* ExtraStylesOf(const DialogFrame& frame, int id) {
  // Controls with kUnaddressedId take no extra styles; for other ids the first matching entry
  // wins.
  if (id == kUnaddressedId) return nullptr;
  for (const auto& styles : frame.controlStyles)
    if (styles.id == id) return &styles;
  return nullptr;
}

// Lives on the stack of the function that starts the dialog. Thunk reads it during WM_INITDIALOG
// and must not keep the pointer, because a modeless dialog outlives it.
struct DialogState {
  const DialogTemplate* dialog;
  DLGPROC procedure;
  LPARAM parameter;
};

constexpr wchar_t kProcedureProperty[] = L"common.win32.dialog";

// Stands in front of the window's own procedure until WM_INITDIALOG, where
// the template's settings the resource format cannot carry are applied.
INT_PTR CALLBACK Thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* state = reinterpret_cast<const DialogState*>(lParam);
    // Stored first: the steps below and the procedure itself can send messages that come back
    // through Thunk.
    SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(state->procedure));
    for (const DialogControl& control : state->dialog->controls) {
      if (control.kind == ControlClass::kEdit && control.maxLength > 0 &&
          control.id != kUnaddressedId)
        SendDlgItemMessageW(window, control.id, EM_SETLIMITTEXT,
                            static_cast<WPARAM>(control.maxLength), 0);
    }
    ApplyTabOrder(window, *state->dialog);
    // The procedure gets the caller's parameter in lParam, not the DialogState.
    return state->procedure(window, message, wParam, state->parameter);
  }
  auto procedure = reinterpret_cast<DLGPROC>(GetPropW(window, kProcedureProperty));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG; FALSE leaves them to the dialog
  // manager.
  if (procedure == nullptr) return FALSE;
  const INT_PTR result = procedure(window, message, wParam, lParam);
  // Removed after the call, since WM_NCDESTROY is the window's last message and the procedure
  // still gets it.
  if (message == WM_NCDESTROY) RemovePropW(window, kProcedureProperty);
  return result;
}

}  // namespace

ControlWindowStyle StyleOf(const DialogControl& control) {
  const DWORD base = WS_CHILD | WS_VISIBLE;
  switch (control.kind) {
    case ControlClass::kButton: {
      DWORD style = base | WS_TABSTOP |
                    (HasStyle(control, kStyleDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      if (HasStyle(control, kStyleFlat)) style |= BS_FLAT;
      return {L"Button", style, 0};
    }
    case ControlClass::kCheckBox:
      return {L"Button", base | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlClass::kEdit: {
      DWORD style = base | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
      if (HasStyle(control, kStyleCentre)) style |= ES_CENTER;
      if (HasStyle(control, kStyleNumber)) style |= ES_NUMBER;
      if (HasStyle(control, kStyleReadOnly)) style |= ES_READONLY;
      return {L"Edit", style, 0};
    }
    case ControlClass::kStatic: {
      DWORD style = base | (HasStyle(control, kStyleCentre) ? SS_CENTER : SS_LEFT);
      if (HasStyle(control, kStyleVCentre)) style |= SS_CENTERIMAGE;
      return {L"Static", style, 0};
    }
    case ControlClass::kGroupBox:
      return {L"Button", base | BS_GROUPBOX, 0};
    case ControlClass::kIcon:
      return {L"Static", base | SS_ICON, 0};
    case ControlClass::kListView:
      return {WC_LISTVIEWW, base | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0};
  }
  return {L"Static", base, 0};
}

DialogResource::DialogResource(const DialogTemplate& dialog, const DialogFrame& frame) {
  Writer out(m_words);
  out.Word(1);       // dlgVer
  out.Word(0xFFFF);  // signature: the extended form
  out.Dword(0);      // helpID
  // Lets Tab move from the parent's controls into those of the child dialog.
  out.Dword(frame.child ? WS_EX_CONTROLPARENT : 0);
  out.Dword(DialogStyle(frame));
  // Must equal the number of items the loop below writes.
  out.Word(static_cast<WORD>(dialog.controls.size()));
  out.Short(0);
  out.Short(0);
  out.Short(dialog.cx);
  out.Short(dialog.cy);
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(dialog.caption);
  out.Word(static_cast<WORD>(dialog.fontPoints));
  out.Word(FW_NORMAL);
  out.Word(static_cast<WORD>(DEFAULT_CHARSET << 8));  // italic 0, charset
  out.Text(dialog.fontFace);
  for (const DialogControl& control : dialog.controls) {
    out.AlignDword();
    ControlWindowStyle style = StyleOf(control);
    if (const auto* extra = ExtraStylesOf(frame, control.id)) {
      // `remove` is applied last and wins over `add` when both name the same bit.
      style.style = (style.style | extra->add) & ~extra->remove;
      style.exStyle |= extra->addEx;
    }
    out.Dword(0);  // helpID
    out.Dword(style.exStyle);
    out.Dword(style.style);
    out.Short(control.rect.x);
    out.Short(control.rect.y);
    out.Short(control.rect.cx);
    out.Short(control.rect.cy);
    out.Dword(static_cast<DWORD>(control.id));
    out.Text(style.windowClass);
    out.Text(control.caption);
    out.Word(0);  // no creation data
  }
  out.AlignDword();
}

// The template and the state can be locals, because WM_INITDIALOG has been handled by the time the
// call returns.
HWND CreateTemplateDialog(HINSTANCE instance, HWND owner, const DialogTemplate& dialog,
                          const DialogFrame& frame, DLGPROC procedure, LPARAM parameter) {
  const DialogResource resource(dialog, frame);
  DialogState state{&dialog, procedure, parameter};
  return CreateDialogIndirectParamW(instance, resource.Get(), owner, Thunk,
                                    reinterpret_cast<LPARAM>(&state));
}

// Blocks until the dialog ends, so here the state outlives the window.
INT_PTR RunTemplateDialog(HINSTANCE instance, HWND owner, const DialogTemplate& dialog,
                          const DialogFrame& frame, DLGPROC procedure, LPARAM parameter) {
  const DialogResource resource(dialog, frame);
  DialogState state{&dialog, procedure, parameter};
  return DialogBoxIndirectParamW(instance, resource.Get(), owner, Thunk,
                                 reinterpret_cast<LPARAM>(&state));
}

// Tab order follows z-order, so each listed control goes directly behind the one before it.
// Controls 3, 4, 5 with the order 5, 3 end up as 5, 3, 4; an id without a control is skipped.
void ApplyTabOrder(HWND dialog, const DialogTemplate& dialogTemplate) {
  HWND previous = HWND_TOP;
  for (int id : dialogTemplate.tabOrder) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = control;
  }
}

RECT ControlRect(HWND dialog, const DialogControl& control) {
  // MapDialogRect converts edges, so the size is first turned into right and bottom: x 10 with cx
  // 50 gives 60.
  RECT rect{control.rect.x, control.rect.y, control.rect.x + control.rect.cx,
            control.rect.y + control.rect.cy};
  MapDialogRect(dialog, &rect);
  return rect;
}

}  // namespace common::win32
