/*
 * Carries a worker's dialog calls to the UI thread by queueing functors on a QObject that lives
 * there. Blocking calls go through CallOnUi, which parks the worker on a future until PendingCall
 * fills it. Progress goes through PostProgress, which leaves the newest value in a slot and
 * returns. One mutex orders all queueing against Abandon, which sets a flag and then deletes the
 * receiver.
 */
#include "moravel/app/dialog/qt_dialog_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <future>

namespace moravel {
namespace {

// One call waiting on the UI thread. Only the queued event owns it, so when
// Qt drops the event undelivered (its receiver was deleted) the destructor
// still answers the waiting worker.
template <class R>
struct PendingCall {
  std::function<R()> call;
  R fallback;
  std::promise<R> promise;
  bool answered = false;
  std::shared_ptr<std::atomic<int>> waiting;  // the bridge's count, which this call is in

  void Run() {
    promise.set_value(call());
    answered = true;
    --*waiting;
  }
  ~PendingCall() {
    if (answered) return;
    --*waiting;
    promise.set_value(std::move(fallback));
  }
};

}  // namespace

QtDialogBridge::QtDialogBridge(DialogInterface& target)
    : m_target(target), m_context(std::make_unique<QObject>()) {}

QtDialogBridge::~QtDialogBridge() { Abandon(); }

void QtDialogBridge::Abandon() {
  {
    std::lock_guard lock(m_mutex);
    if (m_abandoned) return;
    // Set under the same lock that covers each invokeMethod: a call is either queued before the
    // receiver goes, and dropped with it, or it sees this flag and never touches m_context.
    m_abandoned = true;
  }
  // Deleting the receiver removes its queued calls, whose PendingCall
  // destructors release the waiting worker.
  m_context.reset();
}

bool QtDialogBridge::OnUiThread() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

template <class R>
R QtDialogBridge::CallOnUi(std::function<R()> call, R fallback) {
  // Queueing here and then waiting would deadlock, since this thread is the one that delivers the
  // queue. The lock is released before the call because a modal box may keep running events while
  // workers need the mutex.
  if (OnUiThread()) {
    {
      std::lock_guard lock(m_mutex);
      if (m_abandoned) return fallback;
    }
    return call();
  }
  std::future<R> answer;
  {
    std::lock_guard lock(m_mutex);
    if (m_abandoned) return fallback;
    // Local to this block so that the worker's own reference is gone before it waits. If it lived
    // on, a dropped event would not destroy the PendingCall and answer.get() would never return.
    auto pending = std::make_shared<PendingCall<R>>();
    pending->call = std::move(call);
    pending->fallback = std::move(fallback);
    pending->waiting = m_waitingCalls;
    ++*m_waitingCalls;
    answer = pending->promise.get_future();
    QMetaObject::invokeMethod(
        m_context.get(), [pending] { pending->Run(); }, Qt::QueuedConnection);
  }
  return answer.get();
}

std::u16string QtDialogBridge::ReadIpText() {
  return CallOnUi<std::u16string>([this] { return m_target.ReadIpText(); }, {});
}

std::u16string QtDialogBridge::ReadDeviceNumberText() {
  return CallOnUi<std::u16string>([this] { return m_target.ReadDeviceNumberText(); }, {});
}

std::u16string QtDialogBridge::ReadRingDurationText() {
  return CallOnUi<std::u16string>([this] { return m_target.ReadRingDurationText(); }, {});
}

void QtDialogBridge::SetVersionText(const std::u16string& text) {
  // The bool is a dummy: PendingCall stores a fallback of type R, which cannot be void.
  CallOnUi<bool>([this, text] { m_target.SetVersionText(text); return true; }, false);
}

void QtDialogBridge::ShowMessage(const std::u16string& text, MessageKind kind) {
  CallOnUi<bool>([this, text, kind] {
    m_target.ShowMessage(text, kind);
    return true;
  }, false);
}

bool QtDialogBridge::AskYesNo(const std::u16string& text, const std::u16string& title) {
  return CallOnUi<bool>([this, text, title] { return m_target.AskYesNo(text, title); }, false);
}

std::u16string QtDialogBridge::PickFolder(const std::u16string& title) {
  return CallOnUi<std::u16string>([this, title] { return m_target.PickFolder(title); }, {});
}

std::u16string QtDialogBridge::PickPngFile() {
  return CallOnUi<std::u16string>([this] { return m_target.PickPngFile(); }, {});
}

void QtDialogBridge::ReportProgress(const TransferProgress& progress) { PostProgress(progress); }

void QtDialogBridge::ClearProgress() { PostProgress(std::nullopt); }

void QtDialogBridge::PostProgress(std::optional<TransferProgress> progress) {
  if (OnUiThread()) {
    {
      std::lock_guard lock(m_mutex);
      if (m_abandoned) return;
    }
    if (progress) m_target.ReportProgress(*progress);
    else m_target.ClearProgress();
    return;
  }
  std::lock_guard lock(m_mutex);
  if (m_abandoned) return;
  // If 10, 11 and 12 of 100 arrive before the UI thread gets to run, the first queues an event,
  // the others only overwrite the slot, and 12 is shown.
  m_pendingProgress = progress;
  if (m_progressPosted) return;  // the queued delivery will pick this one up
  m_progressPosted = true;
  QMetaObject::invokeMethod(m_context.get(), [this] { DeliverProgress(); }, Qt::QueuedConnection);
}

void QtDialogBridge::DeliverProgress() {
  std::optional<TransferProgress> progress;
  {
    std::lock_guard lock(m_mutex);
    progress = m_pendingProgress;
    // Cleared together with taking the value, so a report arriving from now on queues its own
    // event. The target is called after unlocking, so slow painting does not hold up the worker.
    m_progressPosted = false;
  }
  if (progress) m_target.ReportProgress(*progress);
  else m_target.ClearProgress();
}

}  // namespace moravel
