/*
 * Bridges worker threads and the thread that owns the window. ThreadLongWork::Run starts a worker
 * and pumps messages until it ends; a box or dialog asked for by that work goes through
 * WindowThread::Call, which posts a pointer to the request and blocks until Handle has run it. The
 * pump must therefore keep dispatching to the window while work runs, or both threads wait for
 * each other. ShellOpener does not take this route and opens files on the calling thread.
 */
#include "tabrix/win32/win32_services.h"

#include <exception>
#include <new>
#include <thread>

#include "common/platform/utf8_text.h"
#include "common/win32/file_dialogs.h"
#include "common/win32/message_box.h"
#include "common/win32/shell_open.h"

namespace tabrix::win32 {
namespace {

// Lives on the stack of the thread blocked in Call, which also owns the event, so a posted pointer
// stays valid only until done is set.
struct PostedCall {
  const std::function<void()>* call;
  HANDLE done;
};

common::win32::FileDialogOptions OptionsOf(const FileDialogRequest& request) {
  common::win32::FileDialogOptions options;
  options.title = request.title;
  for (const FileDialogFilter& filter : request.filters)
    options.filters.push_back({filter.description, filter.patterns});
  options.initialName = request.initialName;
  options.initialFolder = request.initialFolder;
  options.confirmOverwrite = request.confirmOverwrite;
  return options;
}

}  // namespace

WindowThread::WindowThread(HWND window)
    : m_window(window), m_thread(GetWindowThreadProcessId(window, nullptr)) {}

void WindowThread::Call(const std::function<void()>& call) const {
  if (GetCurrentThreadId() == m_thread) {
    call();
    return;
  }
  PostedCall posted{&call, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (PostMessageW(m_window, kCallOnWindowThread, 0, reinterpret_cast<LPARAM>(&posted)))
    WaitForSingleObject(posted.done, INFINITE);
  CloseHandle(posted.done);
}

void WindowThread::Handle(LPARAM parameter) {
  auto* posted = reinterpret_cast<PostedCall*>(parameter);
  (*posted->call)();
  // Must stay the last use of posted: once the event is set, the waiting Call may return and its
  // stack frame is gone.
  SetEvent(posted->done);
}

void BoxPrompter::ShowMessage(const std::u16string& text, const std::u16string& title,
                              MessageIcon icon, bool hasOwner) {
  m_thread.Call([&] {
    common::win32::ShowMessageBox(hasOwner ? m_thread.Window() : nullptr, icon, text, title);
  });
}

int BoxAsker::Ask(const std::u16string& text, const std::u16string& title,
                  const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex) {
  // Stands if the request cannot be posted: the question is then not shown and the caller gets the
  // escape answer.
  int answer = escapeIndex;
  m_thread.Call([&] {
    answer = common::win32::AskWithButtons(m_thread.Window(), MessageIcon::kQuestion, text, title,
                                           buttons, defaultIndex, escapeIndex);
  });
  return answer;
}

bool CommonDialogPicker::PickOpenFile(const FileDialogRequest& request, std::u16string& path) {
  bool chosen = false;
  m_thread.Call([&] { chosen = common::win32::PickOpenFile(m_thread.Window(), OptionsOf(request), path); });
  return chosen;
}

bool CommonDialogPicker::PickSaveFile(const FileDialogRequest& request, std::u16string& path) {
  bool chosen = false;
  m_thread.Call([&] { chosen = common::win32::PickSaveFile(m_thread.Window(), OptionsOf(request), path); });
  return chosen;
}

void ShellOpener::OpenFile(const std::filesystem::path& file) {
  common::win32::ShellOpen(m_owner, file);
}

bool ThreadLongWork::Run(const std::u16string& label, const std::function<void()>& work) {
  std::u16string failure;
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A Run nested through the pump finds the window already disabled and leaves it so; the
  // outermost Run enables it again, and only if it was enabled before.
  const bool wasEnabled = IsWindowEnabled(m_window) != FALSE;
  ++m_depth;
  EnableWindow(m_window, FALSE);
  m_showLabel(label);
  std::thread worker([&] {
    try {
      work();
    } catch (const std::bad_alloc&) {
      failure = u"内存不足";
    } catch (const std::exception& error) {
      failure = common::FromUtf8(error.what());
    } catch (...) {
      failure = u"未知错误";
    }
    SetEvent(finished);
  });
  // The event gives WAIT_OBJECT_0, waiting messages give one more. The inner loop empties the
  // queue because the wait wakes only for input that has newly arrived.
  while (MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      m_pump(message);
      // A modal box of the work enables the window again as it closes.
      EnableWindow(m_window, FALSE);
    }
  }
  worker.join();
  CloseHandle(finished);
  --m_depth;
  if (m_depth == 0 && wasEnabled) EnableWindow(m_window, TRUE);
  m_showLabel(u"");
  if (failure.empty()) return true;
  m_failed(u"操作未完成：" + failure);
  return false;
}

}  // namespace tabrix::win32
