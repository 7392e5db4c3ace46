// Drives this process's windows as a user's clicks and keys would arrive:
// windows are found by class, title and control id, and answered from a
// thread of the test's own while the window's thread sits in its modal loop.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace windows_test {

// A top-level window of this process that `match` accepts, waited for up to
// `timeout`; nullptr when none came.
HWND WaitForWindow(const std::function<bool(HWND)>& match,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
// A dialog (class #32770) of this process with this title.
HWND WaitForDialog(const std::u16string& title,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

std::u16string ClassOf(HWND window);
std::u16string TextOfWindow(HWND window);
// The child button whose text, without its & marks, is `caption`.
HWND FindButton(HWND dialog, const std::u16string& caption);

// Presses a button as a click does: the dialog gets BN_CLICKED from it.
void Press(HWND dialog, int id);
void PressButton(HWND dialog, HWND button);

// In the common file dialog: types the file name and presses 打开/保存 (IDOK).
void ChooseFile(HWND fileDialog, const std::u16string& path);

// The window as it is on screen, frame included, as a 24-bit BMP file
// (screenshots for the documentation).
bool SaveScreenshot(HWND window, const std::wstring& file);

// Runs `answer` on a thread of its own; joined by the destructor.
class Answerer {
 public:
  explicit Answerer(std::function<void()> answer) : m_thread(std::move(answer)) {}
  ~Answerer() { m_thread.join(); }
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;

 private:
  std::thread m_thread;
};

// Handles this thread's queued messages until `done` or the timeout: lets a
// modeless window react to what a test posted.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
void Pump();

}  // namespace windows_test
