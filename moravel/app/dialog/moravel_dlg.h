// CMoravelDlg: Moravel's main dialog (template 102). It owns the widgets and
// the workflows behind its buttons, which run through common::BackgroundWork.
//
// A button press runs its workflow on a worker thread so the window keeps
// painting and control 1007 (with the progress bar beside it) shows the
// transfer as it moves. Until the workflow ends the dialog takes no input:
// its buttons and boxes are disabled, Enter is ignored and no second
// workflow can start. Only 取消 (shown beside the progress bar while a
// workflow runs) is live: it cancels the running exchange, which ends
// without its failure message (only one saying what state the device was
// left in is shown). A job starts with control 1007 cleared. Esc, the
// close box and the window manager ask whether to stop and close; Yes
// cancels and closes once the worker has ended, No
// keeps working. The workflow reaches the
// window only through a QtDialogBridge, which carries each call to the UI
// thread; there the dialog answers it as a DialogInterface, with the modal
// parts (message boxes, the reset question, pickers) delegated to
// DialogPrompts so tests can answer them.
//
// The working folder starts as the one chosen last (per user), else the
// folder the program was started in, and is shown at all times on a line
// under the IP box; the pickers open in it.
//
// UI thread only, except what the bridge carries over.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/dialog/dialog_prompts.h"
#include "moravel/app/dialog/qt_dialog_bridge.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/link/cancel_token.h"
#include "moravel/link/net_statues.h"
#include "moravel/presenter/main_feedback.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidgetAction;

namespace common {
class BackgroundWork;
}

namespace moravel {

class BatchWindow;
struct Job;

class CMoravelDlg : public QDialog, public DialogInterface {
  Q_OBJECT

 public:
  // `prompts` answers message boxes and pickers; nullptr gives the Qt ones.
  // A given `prompts` must outlive the dialog.
  explicit CMoravelDlg(DialogPrompts* prompts = nullptr, QWidget* parent = nullptr);
  ~CMoravelDlg() override;
  CMoravelDlg(const CMoravelDlg&) = delete;
  CMoravelDlg& operator=(const CMoravelDlg&) = delete;

  // DialogInterface, answered on the UI thread.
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

  // A system command: the about entry (kIdmAboutBox, low four bits ignored)
  // opens the about box; others are left to the window system.
  void OnSysCommand(int commandId);

  bool IsWorkflowRunning() const;
  // Shows the batch window (批量操作), made on first use and kept while the
  // dialog lives, with the dialog's working and program folders.
  BatchWindow* OpenBatchWindow();
  // 取消: ends the running workflow's exchange early. Nothing while none runs.
  void CancelWorkflow();
  // The workflows' settings (program folder, pauses) for tests.
  Workflows& GetWorkflows() { return m_workflows; }
  // The reply-wait field of the system menu (right-click menu off Windows):
  // milliseconds, 0 the operations' own waits; remembered per user.
  QSpinBox* ReplyWaitBox() const { return m_replyWaitBox; }

 signals:
  void workflowStarted();
  void workflowFinished();
  // Control 1007 now shows `text` (the bar has followed it).
  void progressTextChanged(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

 public slots:
  void done(int result) override;

 private:
  void OnInitDialog();
  void StartInWorkingFolder();
  // The line under the IP box follows the workflows' folder.
  void ShowWorkingFolder();
  void ConnectButtons();
  // Records a job's run and result in the working folder's inventory, as
  // moravel-cli records its own (on the worker, after the job).
  void RecordJob(const Job& job, const std::u16string& ip, const std::u16string& argument,
                 const WorkflowOutcome& outcome, double seconds);
  void RunWorkflow(std::function<void()> workflow);
  void OnWorkflowFinished(const QString& failure);
  void SetInputEnabled(bool enabled);
  // The close rule (main_keys.h) with this window's work and batch window.
  bool MayClose();
  // Control 1007 and the bar show m_progress.
  void ShowProgress();
  void ShowBar();
  QLineEdit* Edit(int id) const;

  // Held for the dialog's life and never started: every workflow opens its
  // own short-lived connection.
  CNetStatues m_netStatues;
  std::unique_ptr<DialogPrompts> m_ownPrompts;
  DialogPrompts* m_prompts;
  QLineEdit* m_versionBox = nullptr;  // control 1018
  QLabel* m_progressText = nullptr;   // control 1007
  QProgressBar* m_progressBar = nullptr;
  MainProgress m_progress;
  QPushButton* m_cancelButton = nullptr;
  QLabel* m_folderLine = nullptr;
  // The folder the line shows, read by the pickers while a workflow runs
  // (the workflows' own copy belongs to the worker then).
  std::u16string m_shownFolder;
  bool m_choosingFolder = false;
  QAction* m_aboutEntry = nullptr;
  QAction* m_batchEntry = nullptr;
  QAction* m_historyEntry = nullptr;  // 运行记录…
  QWidgetAction* m_replyWaitEntry = nullptr;
  QSpinBox* m_replyWaitBox = nullptr;
  QPointer<BatchWindow> m_batchWindow;
  QWidget* m_focusBeforeRun = nullptr;
  // A fresh one per workflow (a token is never lowered again); it outlives
  // the worker, which the destructor waits for.
  std::unique_ptr<CancelToken> m_cancel;

  // Declared after the widgets it reaches and destroyed before them.
  QtDialogBridge m_bridge;
  Workflows m_workflows;
  // A child of the dialog, deleted first thing in the destructor so the
  // worker has ended before the workflows go.
  common::BackgroundWork* m_work = nullptr;
};

}  // namespace moravel
