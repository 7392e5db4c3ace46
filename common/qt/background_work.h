// The one way a window runs long work (an import, a generation, a transfer)
// off its user-interface thread, for both programs.
//
// Run() starts the work on a worker thread and returns when it has ended;
// meanwhile the user-interface thread keeps serving events, so the window
// paints, shows a busy cursor and, where asked for, a progress box after
// 0.5 s. Keyboard and mouse input to the window is held back while the work
// runs, so the data the work reads cannot change under it; the close box and
// the window manager still reach the window, which then applies the close rule
// (AskToClose).
//
// Start() is the same work without waiting for it: it returns at once and
// calls `finished` on the user-interface thread when the work has ended. A
// window that shows its own progress and keeps a control of its own live
// while the work runs (a 取消 beside a progress bar) starts with
// `holdInput = false` and disables its other controls itself.
//
// Cancelling is cooperative: RequestCancel() sets a flag the work reads
// between its steps (CancelRequested(), callable from any thread; no new step
// should start once it is set) and runs the cancel hook the work installed, on
// the user-interface thread, to end a running step at once (close a socket,
// end a converter). The hook must be safe to call while the worker runs.
//
// Questions from the work (a message box, a file picker) go through AskUser,
// which shows them on the user-interface thread with the busy cursor and the
// progress box put away meanwhile.
//
// A BackgroundWork belongs to its window (a QObject child); one work at a
// time per window. All members but CancelRequested and AskUser are for the
// user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// kStopAndCloseQuestion: the question AskToClose asks by default.
#include "common/dialog/close_question.h"

class QProgressDialog;
class QTimer;

namespace common {

class BackgroundWork : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundWork(QWidget* window);
  ~BackgroundWork() override;
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  struct Options {
    QString label;              // shown in the progress box
    bool showProgress = true;   // a progress box once the work took 0.5 s
    bool cancellable = false;   // the progress box offers 取消
    bool holdInput = true;      // hold back the window's input, busy cursor
  };

  // Runs work to its end. Gives an empty text, or what the work threw (the
  // program goes on). While one work runs, a second Run is refused with a
  // text saying so.
  QString Run(const Options& options, const std::function<void()>& work);
  // Gives false (and starts nothing) while another work runs. `finished`
  // gets what Run would give; it is not called when the BackgroundWork is
  // destroyed first (its destructor waits for the worker).
  bool Start(const Options& options, std::function<void()> work,
             std::function<void(const QString& failure)> finished);

  bool IsRunning() const { return m_running; }
  void RequestCancel();
  bool CancelRequested() const { return m_cancel.load(); }
  // Installed by the work (from any thread) for the step it is running;
  // cleared by passing an empty function and when the work ends.
  void SetCancelHook(std::function<void()> hook);

  // The close rule, called from the window's close handling. No work: true,
  // the window closes now. Work running: asks (the question below, or the
  // window's own); Yes requests a cancel and closes the window once the work
  // has ended; No keeps working. Gives false in both cases: not now.
  bool AskToClose();
  // Replaces the Qt question (tests, a window with its own wording).
  void SetStopQuestion(std::function<bool()> question) { m_stopQuestion = std::move(question); }

  static void AskUser(const std::function<void()>& ask);

  static constexpr int kProgressDelayMs = 500;

 signals:
  void runningChanged(bool running);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Finish(const QString& failure);
  void ShowProgress();
  void Pause();
  void Resume();

  QPointer<QWidget> m_window;
  Options m_options;
  bool m_running = false;
  bool m_closeWhenDone = false;
  bool m_askingToClose = false;
  std::thread m_worker;
  std::function<void(const QString&)> m_finished;
  std::atomic<bool> m_cancel{false};
  std::mutex m_hookMutex;
  std::function<void()> m_cancelHook;
  std::function<bool()> m_stopQuestion;
  QTimer* m_progressTimer = nullptr;
  QPointer<QProgressDialog> m_progress;
};

}  // namespace common
