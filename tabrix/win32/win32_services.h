// The presenters' interfaces as Windows answers them: message boxes, the
// question box, the common file dialogs, the shell's open verb and long work
// off the window's thread. The presenters ask some of these from inside a
// long work (the open dialog is chosen while the import runs), so every box
// is carried over to the window's thread and shown there.
// Objects are made and destroyed on the window's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tabrix/presenter/help_file.h"
#include "tabrix/presenter/question_asker.h"
#include "tabrix/presenter/save_presenter.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix::win32 {

// The message the window hands to WindowThread::Handle.
inline constexpr UINT kCallOnWindowThread = WM_APP + 1;
// The main window's own: start editing the cell (row, column) in (wParam, lParam).
inline constexpr UINT kStartEditMessage = WM_APP + 3;

// Runs calls on the window's thread: at once from that thread, else posted
// to the window (which must pass kCallOnWindowThread to Handle) and waited for.
class WindowThread {
 public:
  explicit WindowThread(HWND window);
  void Call(const std::function<void()>& call) const;
  static void Handle(LPARAM parameter);
  HWND Window() const { return m_window; }

 private:
  HWND m_window;
  DWORD m_thread;
};

class BoxPrompter : public MessagePrompter {
 public:
  explicit BoxPrompter(const WindowThread& thread) : m_thread(thread) {}
  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                   bool hasOwner) override;

 private:
  const WindowThread& m_thread;
};

class BoxAsker : public QuestionAsker {
 public:
  explicit BoxAsker(const WindowThread& thread) : m_thread(thread) {}
  int Ask(const std::u16string& text, const std::u16string& title,
          const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex) override;

 private:
  const WindowThread& m_thread;
};

class CommonDialogPicker : public FilePicker {
 public:
  explicit CommonDialogPicker(const WindowThread& thread) : m_thread(thread) {}
  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override;
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override;

 private:
  const WindowThread& m_thread;
};

class ShellOpener : public DesktopOpener {
 public:
  explicit ShellOpener(HWND owner) : m_owner(owner) {}
  void OpenFile(const std::filesystem::path& file) override;

 private:
  HWND m_owner;
};

// Runs the work on a thread of its own while the window's thread keeps
// serving messages (so the window repaints and boxes asked from the work
// show) with the window's input held back. `pump` handles one message as the
// program's loop does. A failure that escaped the work is reported through
// `failed` and gives false.
class ThreadLongWork : public LongWork {
 public:
  ThreadLongWork(HWND window, std::function<void(MSG&)> pump,
                 std::function<void(const std::u16string&)> showLabel,
                 std::function<void(const std::u16string&)> failed)
      : m_window(window), m_pump(std::move(pump)), m_showLabel(std::move(showLabel)),
        m_failed(std::move(failed)) {}
  bool Run(const std::u16string& label, const std::function<void()>& work) override;
  bool Busy() const { return m_depth > 0; }

 private:
  HWND m_window;
  std::function<void(MSG&)> m_pump;
  std::function<void(const std::u16string&)> m_showLabel;
  std::function<void(const std::u16string&)> m_failed;
  int m_depth = 0;
};

}  // namespace tabrix::win32
