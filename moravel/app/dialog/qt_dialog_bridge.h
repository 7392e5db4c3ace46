// QtDialogBridge lets a workflow run on a worker thread while the window
// stays on the user-interface thread: it is the DialogInterface the
// workflows are given, and it carries every call over to the target (the
// main dialog) on the UI thread.
//
// Reads, messages, the question and the pickers block the worker until the
// UI thread has answered, so every step happens in the workflow's order.
// Progress is posted without waiting, which keeps transfers at full speed;
// reports (and clears) that arrive faster than the window paints are
// merged, only the newest one is shown. Because progress and the blocking
// calls travel through the same queue, progress always lands before any
// later message of the same workflow.
//
// Calls made on the UI thread itself go straight to the target.
//
// Build and destroy on the UI thread; the target must outlive the bridge.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "moravel/app/workflows/dialog_interface.h"

class QObject;

namespace moravel {

class QtDialogBridge final : public DialogInterface {
 public:
  explicit QtDialogBridge(DialogInterface& target);
  ~QtDialogBridge() override;
  QtDialogBridge(const QtDialogBridge&) = delete;
  QtDialogBridge& operator=(const QtDialogBridge&) = delete;

  // For a window that goes away while a workflow still runs: calls still
  // waiting and every later one are answered at once as if the technician
  // had cancelled (empty texts, No); messages and progress are dropped.
  // UI thread only; afterwards the worker can be joined without deadlock.
  void Abandon();

  // How many calls of the worker wait for the UI thread right now (a call
  // is waiting from the moment it is queued until it has been answered).
  int WaitingCalls() const { return m_waitingCalls->load(); }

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
  bool OnUiThread() const;
  // Runs `call` on the UI thread and waits for its result; `fallback` when
  // the bridge is abandoned before the call ran.
  template <class R>
  R CallOnUi(std::function<R()> call, R fallback);
  // The newest progress, or a clear (nullopt), to the target.
  void PostProgress(std::optional<TransferProgress> progress);
  void DeliverProgress();

  DialogInterface& m_target;
  std::unique_ptr<QObject> m_context;  // lives on the UI thread; receives the calls

  std::shared_ptr<std::atomic<int>> m_waitingCalls = std::make_shared<std::atomic<int>>(0);

  std::mutex m_mutex;  // guards the members below
  bool m_abandoned = false;
  std::optional<TransferProgress> m_pendingProgress;
  bool m_progressPosted = false;
};

}  // namespace moravel
