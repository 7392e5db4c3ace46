#include "common/qt/background_work.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <new>
#include <thread>
#include <vector>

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

BackgroundWork::~BackgroundWork() { delete m_progress; }

QString BackgroundWork::Run(const Options& options, const std::function<void()>& work) {
  if (m_running) return QStringLiteral("另一项操作正在进行，请等它结束。");
  m_options = options;
  m_cancel = false;
  m_running = true;
  Running().push_back(this);
  qApp->installEventFilter(this);
  emit runningChanged(true);
  Resume();

  QString failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (const std::bad_alloc&) {
      failure = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();

  Pause();
  delete m_progress;
  qApp->removeEventFilter(this);
  Running().pop_back();
  SetCancelHook({});
  m_running = false;
  emit runningChanged(false);
  if (m_closeWhenDone) {
    m_closeWhenDone = false;
    // After the caller has seen the work end: the window's close handling
    // runs again, now with nothing running.
    QTimer::singleShot(0, m_window.data(), [window = m_window] {
      if (window) window->close();
    });
  }
  return failure;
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
  if (m_closeWhenDone) return false;  // asked already; the window closes soon
  bool stop = false;
  AskUser([&] {
    if (m_stopQuestion) {
      stop = m_stopQuestion();
      return;
    }
    QMessageBox box(QMessageBox::Question, m_window ? m_window->windowTitle() : QString(),
                    QString::fromUtf16(kStopAndCloseQuestion), QMessageBox::Yes | QMessageBox::No,
                    m_window);
    box.setDefaultButton(QMessageBox::No);
    stop = box.exec() == QMessageBox::Yes;
  });
  if (stop && m_running) {
    m_closeWhenDone = true;
    RequestCancel();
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
  QApplication::restoreOverrideCursor();
}

void BackgroundWork::Resume() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_options.showProgress) m_progressTimer->start(kProgressDelayMs);
}

}  // namespace common
