#include "common/qt/background_work.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace common {
namespace {

using namespace std::chrono_literals;

bool ProgressShown(QWidget& parent) {
  for (auto* dialog : parent.findChildren<QProgressDialog*>())
    if (dialog->isVisible()) return true;
  return false;
}

// Blocks the worker until `done` is set from the user-interface thread, or
// ten seconds have passed (a broken test then fails instead of hanging).
void WaitFor(const std::atomic<bool>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
}

TEST(BackgroundWorkTest, WindowKeepsServingEventsAndProgressAppearsOnlyForSlowWork) {
  QWidget window;
  window.show();
  BackgroundWork work(&window);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);

  bool progressDuringSlowWork = false;
  bool runningSeen = false;
  std::atomic<bool> probed = false;
  QTimer::singleShot(BackgroundWork::kProgressDelayMs + 200, [&] {
    progressDuringSlowWork = ProgressShown(window);
    runningSeen = work.IsRunning();
    probed = true;
  });
  const QString failure = work.Run({"slow", true, false}, [&] { WaitFor(probed); });
  EXPECT_TRUE(failure.isEmpty());
  EXPECT_TRUE(progressDuringSlowWork);
  EXPECT_TRUE(runningSeen);
  EXPECT_FALSE(work.IsRunning());
  EXPECT_GT(ticks, 5);  // the user-interface thread was not blocked
  EXPECT_FALSE(ProgressShown(window));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  bool progressDuringQuickWork = true;
  QTimer::singleShot(100, [&] { progressDuringQuickWork = ProgressShown(window); });
  work.Run({"quick", true, false}, [] { std::this_thread::sleep_for(200ms); });
  EXPECT_FALSE(progressDuringQuickWork);
}

TEST(BackgroundWorkTest, InputToTheWindowIsHeldBackWhileWorkRuns) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.show();
  edit->setFocus();
  BackgroundWork work(&window);
  std::atomic<bool> typed = false;
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(edit, "abc");
    typed = true;
  });
  work.Run({"typing", false, false}, [&] { WaitFor(typed); });
  EXPECT_EQ(edit->text(), QString());
  QTest::keyClicks(edit, "d");
  EXPECT_EQ(edit->text(), QStringLiteral("d"));
}

// Start: the caller goes on at once; a window that keeps its own controls
// live gets its input and no busy cursor; `finished` comes on the user-
// interface thread with what the work threw.
TEST(BackgroundWorkTest, StartedWorkLeavesInputAloneAndReportsItsEnd) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.show();
  edit->setFocus();
  BackgroundWork work(&window);
  std::atomic<bool> typed = false;
  QString failure = QStringLiteral("not called");
  bool finishedOnUiThread = false;
  BackgroundWork::Options options{"live", false, false};
  options.holdInput = false;
  ASSERT_TRUE(work.Start(
      options,
      [&] {
        WaitFor(typed);
        throw std::runtime_error("link down");
      },
      [&](const QString& result) {
        failure = result;
        finishedOnUiThread = QThread::currentThread() == qApp->thread();
      }));
  EXPECT_TRUE(work.IsRunning());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(work.Start(options, [] {}, [](const QString&) {}));  // one at a time
  QTest::keyClicks(edit, "abc");
  typed = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !work.IsRunning(); }, 10000));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  EXPECT_EQ(failure, QStringLiteral("link down"));
  EXPECT_TRUE(finishedOnUiThread);
}

// A window torn down under a running work: the work is cancelled and waited
// for, and its end is not reported to the window that is gone.
TEST(BackgroundWorkTest, DestroyedWhileRunningCancelsAndWaitsForTheWorker) {
  QWidget window;
  auto* work = new BackgroundWork(&window);
  std::atomic<bool> hookFired = false;
  std::atomic<bool> workEnded = false;
  bool finishedCalled = false;
  BackgroundWork::Options options{"gone", false, false};
  options.holdInput = false;
  work->SetCancelHook([&] { hookFired = true; });
  ASSERT_TRUE(work->Start(
      options,
      [&] {
        while (!work->CancelRequested()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
        workEnded = true;
      },
      [&](const QString&) { finishedCalled = true; }));
  delete work;
  EXPECT_TRUE(hookFired);
  EXPECT_TRUE(workEnded);
  QCoreApplication::processEvents();
  EXPECT_FALSE(finishedCalled);
}

TEST(BackgroundWorkTest, QuestionFromTheWorkerIsAskedOnTheUserInterfaceThreadWithoutBusyCursor) {
  QWidget window;
  BackgroundWork work(&window);
  bool onUiThread = false;
  bool busyCursorWhileAsking = true;
  work.Run({"ask", true, false}, [&] {
    BackgroundWork::AskUser([&] {
      onUiThread = QThread::currentThread() == qApp->thread();
      busyCursorWhileAsking = QApplication::overrideCursor() != nullptr;
    });
  });
  EXPECT_TRUE(onUiThread);
  EXPECT_FALSE(busyCursorWhileAsking);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BackgroundWorkTest, ExceptionInTheWorkIsReportedNotFatal) {
  QWidget window;
  BackgroundWork work(&window);
  EXPECT_EQ(work.Run({"throw", false, false}, [] { throw std::runtime_error("disk full"); }),
            QStringLiteral("disk full"));
  EXPECT_EQ(work.Run({"alloc", false, false}, [] { throw std::bad_alloc(); }),
            QStringLiteral("内存不足"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The close rule: a close while work runs asks; No keeps working and the
// window open; Yes stops the work (the running step's hook fires, no later
// step starts) and closes the window once the work has ended.
TEST(BackgroundWorkTest, ClosingWhileWorkRunsAsksAndYesStopsThenCloses) {
  for (const bool yes : {false, true}) {
    QWidget window;
    window.show();
    BackgroundWork work(&window);
    int asked = 0;
    work.SetStopQuestion([&] {
      ++asked;
      return yes;
    });
    std::atomic<bool> stepRunning = false;
    std::atomic<bool> hookFired = false;
    std::atomic<bool> released = false;
    int stepsRun = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!stepRunning) return;
      poll.stop();
      window.close();  // the close box: the window's close handling asks
      if (!yes) released = true;
    });
    poll.start(5);
    // A window applying the rule in its close handling.
    struct CloseGate : QObject {
      BackgroundWork* work;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        if (work->AskToClose()) return false;
        event->ignore();
        return true;
      }
    } gate;
    gate.work = &work;
    window.installEventFilter(&gate);

    work.Run({"steps", false, true}, [&] {
      for (int step = 0; step < 3 && !work.CancelRequested(); ++step) {
        ++stepsRun;
        work.SetCancelHook([&] {
          hookFired = true;
          released = true;
        });
        stepRunning = true;
        WaitFor(released);
        work.SetCancelHook({});
        if (!yes) released = true;
      }
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(hookFired.load(), yes);
    EXPECT_EQ(stepsRun, yes ? 1 : 3);
    EXPECT_TRUE(window.isVisible());  // the close comes after Run returned
    QApplication::processEvents();
    EXPECT_EQ(window.isVisible(), !yes) << "yes=" << yes;
  }
}

}  // namespace
}  // namespace common
