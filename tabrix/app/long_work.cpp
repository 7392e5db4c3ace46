/*
 * Run keeps an event loop going on the user-interface thread while a worker thread does the work,
 * and the worker ends that loop when it is done. A question asked from the worker is answered
 * inside the same loop while the worker blocks. g_active lets AskUser reach the running work's
 * cursor, timer and progress dialog.
 */
#include "tabrix/app/long_work.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <thread>

namespace tabrix {
namespace {

constexpr int kProgressDelayMs = 500;

// The work running now; touched on the user-interface thread only.
struct ActiveWork {
  QWidget* parent = nullptr;
  QString label;
  bool withProgress = false;
  QTimer timer;
  QPointer<QProgressDialog> progress;

  void ShowProgress() {
    if (!progress) {
      // The empty button text leaves out a cancel button, and the range 0 to 0 shows a busy bar
      // without a percentage.
      progress = new QProgressDialog(label, QString(), 0, 0, parent);
      progress->setWindowModality(Qt::WindowModal);
      progress->setMinimumDuration(0);
      progress->setAutoClose(false);
      progress->setAutoReset(false);
    }
    progress->show();
  }
  void Pause() {
    timer.stop();
    if (progress) progress->hide();
    QApplication::restoreOverrideCursor();
  }
  void Resume() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The delay starts afresh after a question, so the progress dialog returns 500 ms after the
    // answer.
    if (withProgress) timer.start(kProgressDelayMs);
  }
};

ActiveWork* g_active = nullptr;

bool OnUiThread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

QString LongWork::Run(QWidget* parent, const QString& label, bool withProgress,
                      const std::function<void()>& work) {
  ActiveWork active;
  active.parent = parent;
  active.label = label;
  active.withProgress = withProgress;
  active.timer.setSingleShot(true);
  QObject::connect(&active.timer, &QTimer::timeout, [&active] { active.ShowProgress(); });
  g_active = &active;
  active.Resume();

  QString failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      // An exception that left the thread function would end the program, so it is turned into
      // text here.
      work();
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    // The quit is queued: if the work ends before exec starts, it waits in the event queue and is
    // not lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The worker writes failure without a lock; it may be read only after the join.
  worker.join();

  active.Pause();
  delete active.progress;
  g_active = nullptr;
  return failure;
}

void LongWork::AskUser(const std::function<void()>& ask) {
  auto askPaused = [&ask] {
    ActiveWork* active = g_active;
    if (active) active->Pause();
    ask();
    if (active) active->Resume();
  };
  // A blocking queued call to one's own thread would deadlock, so the user-interface thread asks
  // directly.
  if (OnUiThread())
    askPaused();
  else
    QMetaObject::invokeMethod(qApp, askPaused, Qt::BlockingQueuedConnection);
}

}  // namespace tabrix
