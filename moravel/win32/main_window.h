// Moravel's main dialog on Windows: template 102 built by the dialog manager
// (common/win32), the controls of main_extras.h added, every decision taken
// by moravel/presenter and the workflows.
//
// A button runs its job's workflow on a worker thread, so the window keeps
// painting and control 1007 with the bar under it follow a transfer. While
// it runs only 取消 (kIdCancelWork) is live; the rest of the input is
// disabled. The workflow reaches the window through DialogInterface: each
// call is carried to the window's thread with SendMessage, which keeps the
// calls in order and returns only once answered (a message box, a picker).
// The worker posts its end; the window never waits for it, so a call on its
// way cannot meet a window that blocks.
//
// UI thread only, except the DialogInterface calls the worker makes.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/link/cancel_token.h"
#include "moravel/link/net_statues.h"
#include "moravel/presenter/main_feedback.h"
#include "moravel/presenter/main_keys.h"

namespace moravel::win32 {

class BatchWindow;

class MainWindow final : public DialogInterface {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes and shows the window; false when Windows refused.
  bool Create(int show);
  // The message loop, until the window is gone; the program's exit code.
  int Run();

  // DialogInterface, called from the worker.
  std::u16string ReadIpText() override;
  std::u16string ReadDeviceNumberText() override;
  std::u16string ReadRingDurationText() override;
  void SetVersionText(const std::u16string& text) override;
  void ShowMessage(const std::u16string& text, MessageKind kind) override;
  void ReportProgress(const TransferProgress& progress) override;
  void ClearProgress() override;
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override;
  std::u16string PickFolder(const std::u16string& title) override;
  std::u16string PickPngFile() override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void AddExtraControls();
  void OnCommand(int id);
  void OpenBatchWindow();
  // Enter and Esc by the presenter's key rule; true when handled.
  bool PreTranslateKey(const MSG& message);
  void RunWorkflow(std::function<void()> workflow);
  void OnWorkflowFinished();
  void CancelWorkflow();
  void SetInputEnabled(bool enabled);
  // The close rule; closes the window when it may.
  void RequestClose();
  // Asked while a workflow runs: Yes cancels it and closes once it ended.
  bool AskToStopAndClose();
  void ShowProgress();
  void ShowWorkingFolder();
  void StartInWorkingFolder();
  // Runs `call` on the window's thread and returns once it has run.
  void OnWindowThread(const std::function<void()>& call);
  HWND Control(int id) const { return GetDlgItem(m_window, id); }

  HINSTANCE m_instance;
  HWND m_window = nullptr;
  HWND m_bar = nullptr;
  HWND m_cancelButton = nullptr;
  HWND m_folderLine = nullptr;
  HWND m_focusBeforeRun = nullptr;
  HICON m_icon = nullptr;
  HICON m_smallIcon = nullptr;
  MainProgress m_progress;
  // The folder the line shows, read by the pickers while a workflow runs
  // (the workflows' own copy belongs to the worker then).
  std::u16string m_shownFolder;
  bool m_choosingFolder = false;
  bool m_closeWhenDone = false;
  bool m_running = false;
  // What a workflow threw; written by the worker, read after joining it.
  std::u16string m_failure;
  // Set by the worker as its last step.
  std::atomic<bool> m_workerEnded{true};
  // A fresh one per workflow; a token is never lowered again.
  std::unique_ptr<CancelToken> m_cancel;
  // Held for the window's life and never started, as on every front end.
  CNetStatues m_netStatues;
  Workflows m_workflows;
  std::thread m_worker;
  // Made on first use, kept while the dialog lives.
  std::unique_ptr<BatchWindow> m_batchWindow;
};

}  // namespace moravel::win32
