/*
 * Runs work through LongWork::Run while timers on the user-interface thread observe the window,
 * the progress dialog and the cursor. The timers can fire during the work only if Run keeps
 * handling events, and the results are read once it has returned.
 */
#include "tabrix/app/long_work.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tabrix {
namespace {

using namespace std::chrono_literals;

bool ProgressShown(QWidget& parent) {
  // Visibility is what counts, as a progress dialog may exist as a child before it is shown.
  for (auto* dialog : parent.findChildren<QProgressDialog*>())
    if (dialog->isVisible()) return true;
  return false;
}

TEST(LongWorkTest, WindowKeepsServingEventsAndProgressAppearsOnlyForSlowWork) {
  QWidget window;
  window.show();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);

  bool progressDuringSlowWork = false;
  // Atomic because the work polls it while the timer's handler sets it on the user-interface
  // thread.
  std::atomic<bool> probed = false;
  QTimer probe;
  probe.setSingleShot(true);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    progressDuringSlowWork = ProgressShown(window);
    probed = true;
  });
  probe.start(700);
  // The work lasts until the probe has looked, however slow the machine.
  const QString failure = LongWork::Run(&window, "slow", true, [&] {
    // The deadline turns a blocked event loop into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!probed && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  });
  EXPECT_TRUE(failure.isEmpty());
  EXPECT_TRUE(progressDuringSlowWork);
  EXPECT_GT(ticks, 5);  // the user-interface thread was not blocked
  EXPECT_FALSE(ProgressShown(window));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Starts as true so that the test also fails if the timer never fires; at 100 ms it looks
  // halfway through the 200 ms of work.
  bool progressDuringQuickWork = true;
  QTimer::singleShot(100, [&] { progressDuringQuickWork = ProgressShown(window); });
  LongWork::Run(&window, "quick", true, [] { std::this_thread::sleep_for(200ms); });
  EXPECT_FALSE(progressDuringQuickWork);
}

TEST(LongWorkTest, QuestionFromTheWorkerIsAskedOnTheUserInterfaceThreadWithoutBusyCursor) {
  QWidget window;
  bool onUiThread = false;
  // Both flags start at their failing values, so a question that is never asked cannot pass.
  bool busyCursorWhileAsking = true;
  LongWork::Run(&window, "ask", true, [&] {
    LongWork::AskUser([&] {
      onUiThread = QThread::currentThread() == qApp->thread();
      busyCursorWhileAsking = QApplication::overrideCursor() != nullptr;
    });
  });
  EXPECT_TRUE(onUiThread);
  EXPECT_FALSE(busyCursorWhileAsking);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(LongWorkTest, ExceptionInTheWorkIsReportedNotFatal) {
  QWidget window;
  const QString failure =
      LongWork::Run(&window, "throw", false, [] { throw std::runtime_error("disk full"); });
  // The exception's text comes back as the result, where an empty string means success.
  EXPECT_EQ(failure, QStringLiteral("disk full"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tabrix
