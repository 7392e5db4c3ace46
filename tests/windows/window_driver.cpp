/*
 * Finds this process's visible windows by polling, reads their class and text, and works dialogs
 * by sending them the messages their controls would send. WaitForDialog is WaitForWindow with a
 * class and title test, and the handle it gives can go on to FindButton, Press, PressButton or
 * ChooseFile. The sends are synchronous, so a caller on another thread waits until the dialog's
 * thread has handled the message. Pump and PumpUntil serve the calling thread's own queue instead.
 */
#include "window_driver.h"

#include <vector>

namespace windows_test {
namespace {

// Copies unit by unit: wchar_t is 16 bits on Windows, so surrogate pairs pass through unchanged.
std::u16string FromWide(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return FromWide(name);
}

std::u16string TextOfWindow(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One unit more than the reported length, for the terminating null. That length may exceed the
  // real text, so the string is then cut to the count GetWindowTextW returns.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return FromWide(text);
}

HWND WaitForWindow(const std::function<bool(HWND)>& match, std::chrono::milliseconds timeout) {
  struct Search {
    const std::function<bool(HWND)>* match;
    HWND found;
  };
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The clock is read after a pass, so even a zero timeout gets one look at the windows.
  do {
    Search search{&match, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          // TRUE goes on to the next window. A dialog that exists but is still hidden is passed
          // over until a later pass finds it visible.
          if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
          if (!(*search->match)(window)) return TRUE;
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

HWND WaitForDialog(const std::u16string& title, std::chrono::milliseconds timeout) {
  return WaitForWindow(
      [&](HWND window) { return ClassOf(window) == u"#32770" && TextOfWindow(window) == title; },
      timeout);
}

HWND FindButton(HWND dialog, const std::u16string& caption) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != u"Button") continue;
    std::u16string text = TextOfWindow(child);
    // A button labelled "&Yes" is found as "Yes"; a caption passed in with its & would match
    // nothing, since only the button's side is stripped.
    std::erase(text, u'&');
    if (text == caption) return child;
  }
  return nullptr;
}

void PressButton(HWND dialog, HWND button) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void Press(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void ChooseFile(HWND fileDialog, const std::u16string& path) {
  // The explorer-style dialog's file name box: a combo box (cmb13) on
  // current systems, an edit box (edt1) on older templates.
  constexpr int kNameCombo = 0x47c;
  constexpr int kNameEdit = 0x480;
  const std::wstring wide(path.begin(), path.end());
  const int box = GetDlgItem(fileDialog, kNameCombo) != nullptr ? kNameCombo : kNameEdit;
  // The send returns after the box has taken the text, so `wide` lives long enough and the name is
  // in place before IDOK is pressed.
  SendDlgItemMessageW(fileDialog, box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  Press(fileDialog, IDOK);
}

bool SaveScreenshot(HWND window, const std::wstring& file) {
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height makes the rows run bottom-up, the usual order of a BMP file, so the bits can
  // be written as they are.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  // GDI may batch its drawing; the copy has to be finished before `bits` is read directly.
  GdiFlush();
  // Rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes of pixels and a
  // stride of 304.
  const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + stride * static_cast<DWORD>(height);
  bool written = false;
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD done = 0;
    written = WriteFile(out, &header, sizeof(header), &done, nullptr) &&
              WriteFile(out, &info.bmiHeader, sizeof(info.bmiHeader), &done, nullptr) &&
              WriteFile(out, bits, stride * static_cast<DWORD>(height), &done, nullptr);
    CloseHandle(out);
  }
  // The bitmap must be out of the memory DC before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // `done` is tested before the clock, so a condition met during the last wait still counts as
    // success.
    if (std::chrono::steady_clock::now() >= end) return false;
    Pump();
    // Sleeps until a message arrives or 20 ms pass, so a `done` that depends on something other
    // than messages is also tested regularly.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace windows_test
