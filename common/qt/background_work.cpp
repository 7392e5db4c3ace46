#include "common/qt/background_work.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "common/qt/message_box.h"
#include "common/qt/qt_text.h"

namespace common {
namespace {

// The works running now, innermost last; user-interface thread only.
std::vector<BackgroundWork*>& Running() {
  static std::vector<BackgroundWork*> running;
  return running;
}

bool OnUiThread() { return QThread::currentThread() == qApp->thread(); }

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

BackgroundWork::BackgroundWork(QWidget* window) : QObject(window), m_window(window) {
  m_progressTimer = new QTimer(this);
  m_progressTimer->setSingleShot(true);
  connect(m_progressTimer, &QTimer::timeout, this, &BackgroundWork::ShowProgress);
}

BackgroundWork::~BackgroundWork() {
  if (m_worker.joinable()) {
    // The window goes away under a running work: it must not outlive what
    // it reads, so end it as a cancel would and wait.
    RequestCancel();
    m_worker.join();
  }
  if (m_running) {
    Pause();
    if (m_options.holdInput) qApp->removeEventFilter(this);
    std::erase(Running(), this);
  }
  delete m_progress;
}

QString BackgroundWork::Run(const Options& options, const std::function<void()>& work) {
  QString failure;
  bool ended = false;
  QEventLoop loop;
  // Should the window be destroyed meanwhile, its destructor has waited for
  // the worker; nothing of this object is touched after the loop.
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  const bool started = Start(options, work, [&](const QString& result) {
    failure = result;
    ended = true;
    loop.quit();
  });
  if (!started) return QStringLiteral("另一项操作正在进行，请等它结束。");
  if (!ended) loop.exec();
  return failure;
}

bool BackgroundWork::Start(const Options& options, std::function<void()> work,
                           std::function<void(const QString& failure)> finished) {
  if (m_running) return false;
  m_options = options;
  m_cancel = false;
  m_running = true;
  m_finished = std::move(finished);
  Running().push_back(this);
  if (m_options.holdInput) qApp->installEventFilter(this);
  emit runningChanged(true);
  Resume();

  m_worker = std::thread([this, work = std::move(work)] {
    QString failure;
    try {
      work();
    } catch (const std::bad_alloc&) {
      failure = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    QMetaObject::invokeMethod(this, [this, failure] { Finish(failure); }, Qt::QueuedConnection);
  });
  return true;
}

void BackgroundWork::Finish(const QString& failure) {
  m_worker.join();
  Pause();
  delete m_progress;
  if (m_options.holdInput) qApp->removeEventFilter(this);
  std::erase(Running(), this);
  SetCancelHook({});
  m_running = false;
  emit runningChanged(false);
  // The callback may start the next work, which brings its own.
  std::function<void(const QString&)> finished = std::move(m_finished);
  m_finished = nullptr;
  if (finished) finished(failure);
  if (m_closeWhenDone && !m_running) {
    m_closeWhenDone = false;
    // After the caller has seen the work end: the window's close handling
    // runs again, now with nothing running.
    QTimer::singleShot(0, m_window.data(), [window = m_window] {
      if (window) window->close();
    });
  }
}

void BackgroundWork::RequestCancel() {
  m_cancel = true;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(m_hookMutex);
    hook = m_cancelHook;
  }
  if (hook) hook();
}

void BackgroundWork::SetCancelHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(m_hookMutex);
  m_cancelHook = std::move(hook);
}

bool BackgroundWork::AskToClose() {
  if (!m_running) return true;
  // Asked already, or asking now: the window closes soon, or the answer is
  // on its way; a second Esc or close adds no second question.
  if (m_closeWhenDone || m_askingToClose) return false;
  m_askingToClose = true;
  bool stop = false;
  AskUser([&] {
    if (m_stopQuestion) {
      stop = m_stopQuestion();
      return;
    }
    const std::u16string title = m_window ? FromQ(m_window->windowTitle()) : std::u16string();
    stop = AskYesNo(m_window, MessageIcon::kQuestion, kStopAndCloseQuestion, title,
                    DefaultAnswer::kNo);
  });
  m_askingToClose = false;
  if (stop && m_running) {
    m_closeWhenDone = true;
    RequestCancel();
  } else if (stop) {
    // The work ended while the question was up: close as answered.
    QTimer::singleShot(0, m_window.data(), [window = m_window] {
      if (window) window->close();
    });
  }
  return false;
}

void BackgroundWork::AskUser(const std::function<void()>& ask) {
  auto askPaused = [&ask] {
    BackgroundWork* active = Running().empty() ? nullptr : Running().back();
    if (active) active->Pause();
    ask();
    if (active) active->Resume();
  };
  if (OnUiThread())
    askPaused();
  else
    QMetaObject::invokeMethod(qApp, askPaused, Qt::BlockingQueuedConnection);
}

bool BackgroundWork::eventFilter(QObject* watched, QEvent* event) {
  if (!m_running || !m_window || !IsInput(event->type())) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only the window itself: its progress box and questions are windows of
  // their own and take input as usual.
  return widget && widget->window() == m_window;
}

void BackgroundWork::ShowProgress() {
  if (!m_progress) {
    m_progress = new QProgressDialog(m_options.label, QString(), 0, 0, m_window);
    // Not modal: a modal box would hold back the close box of the window,
    // which must still be able to ask to stop the work.
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    if (m_options.cancellable) {
      m_progress->setCancelButtonText(QStringLiteral("取消"));
      connect(m_progress, &QProgressDialog::canceled, this, &BackgroundWork::RequestCancel);
    }
  }
  m_progress->show();
}

void BackgroundWork::Pause() {
  m_progressTimer->stop();
  if (m_progress) m_progress->hide();
  if (m_options.holdInput) QApplication::restoreOverrideCursor();
}

void BackgroundWork::Resume() {
  if (m_options.holdInput) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_options.showProgress) m_progressTimer->start(kProgressDelayMs);
}

}  // namespace common
