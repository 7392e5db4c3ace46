/*
 * Keeps one dialog responsive while a single workflow at a time runs on a worker thread. Run hands
 * messages through Procedure and Handle to OnCommand, which starts a job with RunWorkflow. The
 * worker touches the controls only by sending kWmCall through OnWindowThread, and it posts
 * kWmWorkDone at the end so that OnWorkflowFinished can join it and restore the input. m_running
 * belongs to the window's thread and decides which commands pass, while the atomic m_workerEnded
 * tells the destructor when it may join. Closing during a run is put off: the token is cancelled
 * and the window goes once the worker has ended.
 */
#include "moravel/win32/main_window.h"

#include <commctrl.h>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "common/dialog/close_question.h"
#include "common/win32/dialog_resource.h"
#include "common/win32/file_dialogs.h"
#include "common/win32/message_box.h"
#include "common/win32/wide_text.h"
#include "moravel/app/dialog/moravel_version.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/presenter/main_extras.h"
#include "moravel/presenter/moravel_dialog_template.h"
#include "moravel/presenter/working_folder.h"
#include "moravel/win32/batch_window.h"
#include "moravel/win32/resource.h"

namespace moravel::win32 {
namespace {

using common::win32::SetText;
using common::win32::TextOf;
using common::win32::Wide;

// Carries a DialogInterface call from the worker (lParam: the call).
constexpr UINT kWmCall = WM_APP + 1;
// The worker's workflow has ended.
constexpr UINT kWmWorkDone = WM_APP + 2;

// The last folder chosen with 选择工作目录, per user, where Windows programs
// keep their settings.
constexpr wchar_t kSettingsKey[] = L"Software\\Moravel\\Moravel";
constexpr wchar_t kWorkingFolderValue[] = L"workingFolder";

// The size passed is in bytes, 65536 for the 32768 characters. A missing value, one that is not a
// string and one too long for the buffer all give nullopt, which StartWorkingFolder receives as
// "nothing remembered".
std::optional<std::string> RememberedFolder() {
  wchar_t buffer[32768];
  DWORD bytes = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kWorkingFolderValue, RRF_RT_REG_SZ, nullptr,
                   buffer, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return common::win32::Utf8FromWide(buffer);
}

// Failures are dropped silently: the folder then just isn't remembered for the next start.
void RememberFolder(const std::u16string& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring text = Wide(folder);
  // The registry counts bytes and wants the terminator included: a folder of 7 characters is
  // stored as (7 + 1) * 2 = 16 bytes.
  RegSetValueExW(key, kWorkingFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(common::win32::WideFromUtf8(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too, so without the first test
  // a missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CurrentFolder() {
  // The sizing call counts the terminator and the filling call does not. For C:\work they return 8
  // and 7, so the resize cuts the terminator off the string.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(length, L'\0');
  folder.resize(GetCurrentDirectoryW(length, folder.data()));
  return common::win32::Utf8FromWide(folder);
}

// Compares without regard to case, as Windows does with class names. If the name cannot be read,
// the zeroed buffer matches no real class.
bool IsClass(HWND window, const wchar_t* name) {
  wchar_t found[32] = {};
  GetClassNameW(window, found, 32);
  return lstrcmpiW(found, name) == 0;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : m_instance(instance), m_workflows(*this) {}

MainWindow::~MainWindow() {
  // Only reached with a worker alive when the loop ended from outside: end
  // its exchange and answer the calls it sends meanwhile (a call waiting on
  // this thread would otherwise wait for ever).
  if (m_cancel) m_cancel->Cancel();
  // m_workerEnded starts out true, so without a workflow this loop is skipped. PeekMessageW also
  // delivers messages sent from other threads, which is how a worker waiting in SendMessageW gets
  // its answer even when nothing is posted.
  while (!m_workerEnded) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  // The flag is set just before the thread function returns, so the thread still has to be joined;
  // destroying a joinable std::thread ends the program.
  if (m_worker.joinable()) m_worker.join();
  // The icons were loaded without LR_SHARED, so the window owns them and has to free them.
  if (m_icon) DestroyIcon(m_icon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

bool MainWindow::Create(int show) {
  common::win32::DialogFrame frame;
  frame.minimizeBox = true;
  m_window = common::win32::CreateTemplateDialog(m_instance, nullptr, MainDialogTemplate(), frame,
                                                 &MainWindow::Procedure,
                                                 reinterpret_cast<LPARAM>(this));
  if (!m_window) return false;
  ShowWindow(m_window, show);
  UpdateWindow(m_window);
  return true;
}

int MainWindow::Run() {
  MSG message;
  // Stops at 0 for WM_QUIT and also at -1 for an error. PreTranslateKey has to come first, because
  // IsDialogMessageW would otherwise apply its own handling to Enter and Esc.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (PreTranslateKey(message)) continue;
    if (m_window && IsDialogMessageW(m_window, &message)) continue;
    // The batch window is modeless as well, so Tab and the other dialog keys work in it only if
    // this loop offers it the messages.
    if (m_batchWindow && m_batchWindow->Window() &&
        IsDialogMessageW(m_batchWindow->Window(), &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

INT_PTR CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<MainWindow*>(lParam);
    // The pointer and m_window are stored before OnInitDialog, which already looks up controls
    // through m_window. Messages that arrive before WM_INITDIALOG find no pointer below and get
    // FALSE, the default handling.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->m_window = window;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // lParam points at a function object owned by the sending worker. It stays alive because that
    // worker is blocked in SendMessageW until this case returns.
    case kWmCall:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return TRUE;
    case kWmWorkDone:
      OnWorkflowFinished();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off;
      // kIdmAboutBox can match only if its own low four bits are zero.
      if ((wParam & 0xFFF0) == kIdmAboutBox) {
        if (!m_running) {
          common::win32::RunTemplateDialog(
              m_instance, m_window, AboutDialogTemplate(), {},
              [](HWND about, UINT msg, WPARAM w, LPARAM) -> INT_PTR {
                if (msg == WM_INITDIALOG) return TRUE;
                if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
                  EndDialog(about, LOWORD(w));
                  return TRUE;
                }
                return FALSE;
              },
              0);
        }
        return TRUE;
      }
      // FALSE leaves moving, minimizing and the other system commands to the dialog manager; its
      // close command comes back as WM_CLOSE.
      return FALSE;
    case WM_CLOSE:
      RequestClose();
      return TRUE;
    case WM_DESTROY:
      // Makes GetMessageW return 0, which ends Run.
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainWindow::OnInitDialog() {
  // A group box paints its frame only: with its area clipped out of the
  // dialog's own background it would show whatever was there before.
  SetWindowLongPtrW(m_window, GWL_STYLE,
                    GetWindowLongPtrW(m_window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CLIPCHILDREN));
  // Has to run before StartInWorkingFolder, which writes to the folder line made here.
  AddExtraControls();
  m_icon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIdiMoravel), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  m_smallIcon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIdiMoravel),
                                              IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
  if (HMENU menu = GetSystemMenu(m_window, FALSE)) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdmAboutBox, reinterpret_cast<LPCWSTR>(kAboutEntryText));
  }
  SetText(Control(kIdIpBox), u"192.168.8.8");
  SetText(Control(kIdDeviceNumberBox), u"1010101101");
  SetText(Control(kIdRingDurationBox), u"3");
  StartInWorkingFolder();
  SetFocus(Control(kIdIpBox));
}

// Creates the controls the template lacks. The cancel button and the bar are made without
// WS_VISIBLE and stay hidden until a workflow shows them.
void MainWindow::AddExtraControls() {
  // A control made with CreateWindowExW starts with the system font, so each one is given the
  // dialog's.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
  for (const MainExtraControl& extra : MainExtraControls()) {
    RECT place{extra.rect.x, extra.rect.y, extra.rect.x + extra.rect.cx,
               extra.rect.y + extra.rect.cy};
    // The rectangles are in dialog units. Mapping right and bottom rather than a width and height
    // lets the pixel size be taken as a difference afterwards.
    MapDialogRect(m_window, &place);
    const wchar_t* windowClass = WC_BUTTONW;
    DWORD style = WS_CHILD | WS_VISIBLE;
    switch (extra.id) {
      case kIdCancelWork:
        // Out of the tab chain; Esc is the keyboard's way to stop.
        style = WS_CHILD | BS_PUSHBUTTON;
        break;
      case kIdBatchButton:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case kIdProgressBar:
        windowClass = PROGRESS_CLASSW;
        style = WS_CHILD;
        break;
      case kIdWorkingFolderLine:
        windowClass = WC_STATICW;
        // SS_NOPREFIX keeps an ampersand in a folder name from turning into an underline.
        style |= SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS;
        break;
    }
    // For a child window the menu argument carries the control id, which is what lets Control find
    // it later.
    HWND control = CreateWindowExW(0, windowClass, Wide(extra.caption).c_str(), style, place.left,
                                   place.top, place.right - place.left, place.bottom - place.top,
                                   m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(extra.id)),
                                   m_instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  m_bar = Control(kIdProgressBar);
  m_cancelButton = Control(kIdCancelWork);
  m_folderLine = Control(kIdWorkingFolderLine);
  SendMessageW(m_bar, PBM_SETRANGE32, 0, 100);
}

// The order of the tests matters: cancelling and closing come before the m_running check because
// they must work during a workflow, and everything after it is ignored until the workflow has
// ended.
void MainWindow::OnCommand(int id) {
  if (id == kIdCancelWork) {
    CancelWorkflow();
    return;
  }
  if (id == IDCANCEL) {  // Esc through the dialog manager, the close box
    RequestClose();
    return;
  }
  if (m_running) return;
  if (id == kIdBatchButton) {
    OpenBatchWindow();
    return;
  }
  if (id == IDOK) {
    RequestClose();
    return;
  }
  if (id == kIdChooseWorkFolder) {
    // Tells OnWorkflowFinished to save the folder for the next start; other jobs leave the saved
    // one alone.
    m_choosingFolder = true;
    RunWorkflow([this] { m_workflows.OnChooseWorkingFolder(); });
    return;
  }
  if (const Job* job = FindJobByControl(id)) {
    auto run = job->run;
    RunWorkflow([this, run] { run(m_workflows); });
  }
}

// Handles only plain Enter and Esc aimed at this window or its children, so keys for the batch
// window pass through. True means the message is used up and must not be dispatched.
bool MainWindow::PreTranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !m_window ||
      (message.hwnd != m_window && !IsChild(m_window, message.hwnd))) {
    return false;
  }
  // GetKeyState is negative while a key is down, so all three must be non-negative for the key to
  // count as pressed alone.
  const bool alone = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
                     GetKeyState(VK_SHIFT) >= 0;
  const MainKey key = !alone                        ? MainKey::kOther
                      : message.wParam == VK_RETURN ? MainKey::kEnter
                      : message.wParam == VK_ESCAPE ? MainKey::kEscape
                                                    : MainKey::kOther;
  if (key == MainKey::kOther) return false;
  HWND focus = GetFocus();
  // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so the comparison admits only those two; check
  // boxes, radio buttons and group boxes share the class but have higher type values.
  const bool button = focus && IsClass(focus, WC_BUTTONW) &&
                      (GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
  const MainFocus where = button && IsWindowEnabled(focus) ? MainFocus::kEnabledButton
                          : focus && IsClass(focus, WC_EDITW) ? MainFocus::kInputBox
                                                              : MainFocus::kElsewhere;
  switch (MainKeyActionFor(key, where, m_running)) {
    case MainKeyAction::kNone:
      return true;
    case MainKeyAction::kPressButton:
      SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    // Both actions may share one path, since RequestClose itself asks when a workflow is running.
    case MainKeyAction::kEndDialog:
    case MainKeyAction::kAskToClose:
      RequestClose();
      return true;
    case MainKeyAction::kDefault:
      return false;
  }
  return false;
}

// ---- The working folder -------------------------------------------------------

void MainWindow::StartInWorkingFolder() {
  const std::string folder = StartWorkingFolder(RememberedFolder(), CurrentFolder(), IsFolder);
  m_workflows.SetWorkingFolder(common::win32::FromWide(common::win32::WideFromUtf8(folder)));
  ShowWorkingFolder();
}

void MainWindow::ShowWorkingFolder() {
  m_shownFolder = m_workflows.WorkingFolder();
  // SS_PATHELLIPSIS drops the middle of a long path on screen.
  SetText(m_folderLine, WorkingFolderCaption(m_shownFolder));
}

// ---- Running a workflow -------------------------------------------------------

void MainWindow::RunWorkflow(std::function<void()> workflow) {
  if (m_running) return;
  if (m_worker.joinable()) m_worker.join();  // ended: it posted kWmWorkDone
  // Taken before SetInputEnabled disables the control that has the focus.
  m_focusBeforeRun = GetFocus();
  // Replacing the token destroys the previous one, so the old worker must be joined first, and the
  // workflows must get the new pointer before the next worker starts.
  m_cancel = std::make_unique<CancelToken>();
  m_workflows.SetCancelToken(m_cancel.get());
  m_progress.JobStarted();
  ShowProgress();
  SetInputEnabled(false);
  EnableWindow(m_cancelButton, TRUE);
  ShowWindow(m_cancelButton, SW_SHOW);
  // Both flags are set before the thread exists. Set afterwards, m_workerEnded could overwrite the
  // true of a very short workflow, and the destructor would wait for ever.
  m_running = true;
  m_workerEnded = false;
  m_worker = std::thread([this, workflow = std::move(workflow)] {
    // A workflow that throws (out of memory above all) is reported once the
    // window is back, instead of ending the program.
    try {
      workflow();
    } catch (const std::bad_alloc&) {
      m_failure = u"内存不足";
    } catch (const std::exception& e) {
      m_failure = common::win32::FromWide(common::win32::WideFromUtf8(e.what()));
    } catch (...) {
      m_failure = u"unknown error";
    }
    PostMessageW(m_window, kWmWorkDone, 0, 0);
    m_workerEnded = true;
  });
}

void MainWindow::OnWorkflowFinished() {
  // The wait is short: once kWmWorkDone is posted, the worker has only its flag left to set.
  if (m_worker.joinable()) m_worker.join();
  m_running = false;
  // Comes before the focus is put back below, because a disabled control cannot take it.
  SetInputEnabled(true);
  if (m_choosingFolder) {
    m_choosingFolder = false;
    // An empty folder is not saved, so the one remembered earlier stays.
    if (!m_workflows.WorkingFolder().empty()) RememberFolder(m_workflows.WorkingFolder());
  }
  ShowWorkingFolder();
  ShowWindow(m_cancelButton, SW_HIDE);
  m_progress.JobEnded();
  ShowProgress();
  if (m_focusBeforeRun && IsWindowEnabled(m_focusBeforeRun)) SetFocus(m_focusBeforeRun);
  m_focusBeforeRun = nullptr;
  if (!m_failure.empty()) {
    // Read after the join above, which orders it after the worker's write.
    const std::u16string failure = std::exchange(m_failure, {});
    common::win32::ShowMessageBox(m_window, common::MessageIcon::kStop, failure, kAppTitle);
  }
  // Stays last: the steps above still use the window, and the failure box needs it as owner.
  if (m_closeWhenDone) DestroyWindow(m_window);
}

// Only raises the token. The workflow counts as running until kWmWorkDone is handled, and the
// button is disabled to show that the request was taken.
void MainWindow::CancelWorkflow() {
  if (!m_running) return;
  m_cancel->Cancel();
  EnableWindow(m_cancelButton, FALSE);
}

// Walks the dialog's direct children. Group boxes are of the button class too, so they turn grey
// with the rest; the cancel button is left out because its callers manage it.
void MainWindow::SetInputEnabled(bool enabled) {
  for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == m_cancelButton) continue;
    if (IsClass(child, WC_BUTTONW) || IsClass(child, WC_EDITW)) EnableWindow(child, enabled);
  }
  if (HMENU menu = GetSystemMenu(m_window, FALSE)) {
    EnableMenuItem(menu, kIdmAboutBox, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

// True means the caller may close at once. False covers both a No and a Yes whose closing is left
// to OnWorkflowFinished through m_closeWhenDone.
bool MainWindow::AskToStopAndClose() {
  if (!common::win32::AskYesNo(m_window, common::MessageIcon::kQuestion,
                               common::kStopAndCloseQuestion, kAppTitle, false)) {
    return false;
  }
  // The job may have ended while the question was up: then close now.
  if (!m_running) return true;
  m_closeWhenDone = true;
  CancelWorkflow();
  return false;  // closed once the worker has ended
}

void MainWindow::RequestClose() {
  // The first function settles this window's own workflow. The last brings up the batch window and
  // lets its own close rule ask about the running batch.
  if (MayCloseMainDialog([this] { return !m_running || AskToStopAndClose(); },
                         m_batchWindow && m_batchWindow->IsRunning(),
                         [this] {
                           OpenBatchWindow();
                           m_batchWindow->RequestClose();
                         })) {
    DestroyWindow(m_window);
  }
}

void MainWindow::OpenBatchWindow() {
  // Made once and kept, so showing it again finds the same window; the folders are passed anew
  // each time because they may have changed.
  if (!m_batchWindow) m_batchWindow = std::make_unique<BatchWindow>(m_instance, m_window);
  m_batchWindow->Show(m_workflows.WorkingFolder(), m_workflows.ProgramFolder());
}

// ---- Control 1007 and the bar ---------------------------------------------------

void MainWindow::ShowProgress() {
  SetText(Control(kIdProgressText), m_progress.Text());
  const ProgressBarView& bar = m_progress.Bar();
  const LONG_PTR style = GetWindowLongPtrW(m_bar, GWL_STYLE);
  const bool busy = bar.kind == ProgressBarView::Kind::kBusy;
  // The style and the animation are touched only when the bar changes between busy and not busy,
  // not on each report. The style bit is set first because PBM_SETMARQUEE needs it.
  if (busy != ((style & PBS_MARQUEE) != 0)) {
    SetWindowLongPtrW(m_bar, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
    SendMessageW(m_bar, PBM_SETMARQUEE, busy, 30);
  }
  if (bar.kind == ProgressBarView::Kind::kPercent) SendMessageW(m_bar, PBM_SETPOS, bar.percent, 0);
  ShowWindow(m_bar, bar.kind == ProgressBarView::Kind::kHidden ? SW_HIDE : SW_SHOW);
}

// ---- DialogInterface, carried to the window's thread ------------------------------

void MainWindow::OnWindowThread(const std::function<void()>& call) {
  // Blocks until Handle has run the call, so lambdas may capture the caller's locals by reference.
  // If the window is already gone the call never runs, and callers return what they initialized:
  // empty text or a no. The window's thread must not block on the worker, or both would wait for
  // ever.
  SendMessageW(m_window, kWmCall, 0, reinterpret_cast<LPARAM>(&call));
}

std::u16string MainWindow::ReadIpText() {
  std::u16string text;
  OnWindowThread([&] { text = TextOf(Control(kIdIpBox)); });
  return text;
}

std::u16string MainWindow::ReadDeviceNumberText() {
  std::u16string text;
  OnWindowThread([&] { text = TextOf(Control(kIdDeviceNumberBox)); });
  return text;
}

std::u16string MainWindow::ReadRingDurationText() {
  std::u16string text;
  OnWindowThread([&] { text = TextOf(Control(kIdRingDurationBox)); });
  return text;
}

void MainWindow::SetVersionText(const std::u16string& text) {
  OnWindowThread([&] { SetText(Control(kIdVersionBox), text); });
}

void MainWindow::ShowMessage(const std::u16string& text, MessageKind kind) {
  // After 取消 the ended exchange's failure is no news; the state the
  // device was left in is.
  if (m_cancel && m_cancel->IsCancelled() && !ShownAfterCancel(kind)) return;
  OnWindowThread(
      [&] { common::win32::ShowMessageBox(m_window, ResultIcon(kind), text, kAppTitle); });
}

void MainWindow::ReportProgress(const TransferProgress& progress) {
  // m_progress is changed only on the window's thread, here as in RunWorkflow and
  // OnWorkflowFinished, so it needs no lock.
  OnWindowThread([&] {
    m_progress.Report(progress);
    ShowProgress();
  });
}

void MainWindow::ClearProgress() {
  OnWindowThread([&] {
    m_progress.Clear();
    ShowProgress();
  });
}

bool MainWindow::AskYesNo(const std::u16string& text, const std::u16string& title) {
  bool yes = false;
  OnWindowThread([&] {
    yes = common::win32::AskYesNo(m_window, common::MessageIcon::kNone, text, title, false);
  });
  return yes;
}

std::u16string MainWindow::PickFolder(const std::u16string& title) {
  std::u16string folder;
  OnWindowThread([&] {
    // Clearing makes an empty string the single sign that nothing was picked, whatever the picker
    // left behind.
    if (!common::win32::PickFolder(m_window, title, m_shownFolder, folder)) folder.clear();
  });
  return folder;
}

std::u16string MainWindow::PickPngFile() {
  std::u16string file;
  OnWindowThread([&] {
    common::win32::FileDialogOptions options;
    // The one entry, with no pattern: every file shows, as the original had it.
    options.filters = {{u"PNG Files (*.png)", {}}};
    options.initialFolder = m_shownFolder;
    if (!common::win32::PickOpenFile(m_window, options, file)) file.clear();
  });
  return file;
}

}  // namespace moravel::win32
