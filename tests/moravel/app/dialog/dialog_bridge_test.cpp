// QtDialogBridge: a workflow on a worker thread reaches the window only on
// the UI thread, in the workflow's order, and never hangs when the window
// goes away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "moravel/app/dialog/qt_dialog_bridge.h"
#include "moravel/app/workflows/messages.h"

namespace moravel {
namespace {

constexpr auto kSending = TransferProgress::Direction::kSending;
constexpr auto kReceiving = TransferProgress::Direction::kReceiving;

// Logs every call as one line and notes whether it came on the UI thread.
class LoggingTarget : public DialogInterface {
 public:
  std::vector<std::u16string> log;
  bool allOnUiThread = true;
  std::u16string ip = u"127.0.8.9";

  void Note(std::u16string line) {
    allOnUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
    log.push_back(std::move(line));
  }
  std::u16string ReadIpText() override { Note(u"read ip"); return ip; }
  std::u16string ReadDeviceNumberText() override { Note(u"read number"); return u"1010101101"; }
  std::u16string ReadRingDurationText() override { Note(u"read ring"); return u"3"; }
  void SetVersionText(const std::u16string& t) override { Note(u"version " + t); }
  void ShowMessage(const std::u16string& t, MessageKind) override { Note(u"message " + t); }
  void ReportProgress(const TransferProgress& p) override {
    Note(u"progress " + msg::ProgressText(p));
  }
  void ClearProgress() override { Note(u"progress "); }
  bool AskYesNo(const std::u16string& t, const std::u16string&) override {
    Note(u"ask " + t);
    return true;
  }
  std::u16string PickFolder(const std::u16string&) override { Note(u"folder"); return u"/tmp"; }
  std::u16string PickPngFile() override { Note(u"png"); return u"/tmp/a.png"; }
};

// Serves the UI thread's event queue until the worker is done.
void PumpUntil(const std::atomic<bool>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
}

TEST(DialogBridge, WorkerCallsReachTheWindowOnTheUiThreadInTheirOrder) {
  LoggingTarget target;
  QtDialogBridge bridge(target);
  std::atomic<bool> done{false};
  std::u16string ip, folder;
  bool yes = false;
  std::thread worker([&] {
    ip = bridge.ReadIpText();
    bridge.ReportProgress({kSending, 50, 100});
    bridge.ShowMessage(u"发送成功!", MessageKind::kSuccess);
    yes = bridge.AskYesNo(u"确定要复位吗?", u"系统复位");
    folder = bridge.PickFolder(u"请选择需要的目录：");
    bridge.ClearProgress();
    bridge.SetVersionText(u"v1");
    done = true;
  });
  PumpUntil(done);
  worker.join();

  EXPECT_TRUE(target.allOnUiThread);
  EXPECT_EQ(ip, u"127.0.8.9");
  EXPECT_TRUE(yes);
  EXPECT_EQ(folder, u"/tmp");
  const std::vector<std::u16string> expected = {
      u"read ip", u"progress Process:50%", u"message 发送成功!", u"ask 确定要复位吗?",
      u"folder", u"progress ", u"version v1"};
  EXPECT_EQ(target.log, expected);
}

TEST(DialogBridge, ProgressFasterThanTheWindowIsMergedAndTheNewestTextWins) {
  LoggingTarget target;
  QtDialogBridge bridge(target);
  std::thread worker([&] {
    for (int i = 0; i <= 1000; ++i) bridge.ReportProgress({kReceiving, i, 1000});
  });
  worker.join();  // nothing delivered yet: the UI thread has not run its queue
  EXPECT_TRUE(target.log.empty());
  QCoreApplication::processEvents();
  ASSERT_FALSE(target.log.empty());
  EXPECT_LT(target.log.size(), 1001u);
  EXPECT_EQ(target.log.back(), u"progress File len:1000");

  // A clear is the newest too: merged reports never bring a figure back.
  target.log.clear();
  std::thread clearing([&] {
    bridge.ReportProgress({kSending, 99, 100});
    bridge.ClearProgress();
  });
  clearing.join();
  QCoreApplication::processEvents();
  ASSERT_FALSE(target.log.empty());
  EXPECT_EQ(target.log.back(), u"progress ");
}

TEST(DialogBridge, AbandonReleasesAWaitingWorkerAndAnswersLaterCallsAsCancelled) {
  LoggingTarget target;
  QtDialogBridge bridge(target);
  bool firstAnswer = true, secondAnswer = true;
  std::u16string picked = u"unset";
  std::thread worker([&] {
    firstAnswer = bridge.AskYesNo(u"确定要复位吗?", u"系统复位");  // never served
    secondAnswer = bridge.AskYesNo(u"again", u"t");
    picked = bridge.PickPngFile();
    bridge.ShowMessage(u"dropped", MessageKind::kFailure);
    bridge.ReportProgress({kSending, 1, 2});
  });
  // Abandon while the question waits in the queue, never served.
  QElapsedTimer timer;
  timer.start();
  while (bridge.WaitingCalls() == 0 && timer.elapsed() < 10000) std::this_thread::yield();
  EXPECT_EQ(bridge.WaitingCalls(), 1);
  bridge.Abandon();
  worker.join();  // would hang if the pending question were not answered
  QCoreApplication::processEvents();

  EXPECT_EQ(bridge.WaitingCalls(), 0);
  EXPECT_FALSE(firstAnswer);
  EXPECT_FALSE(secondAnswer);
  EXPECT_TRUE(picked.empty());
  EXPECT_TRUE(target.log.empty());
}

TEST(DialogBridge, CallsOnTheUiThreadGoStraightToTheWindow) {
  LoggingTarget target;
  QtDialogBridge bridge(target);
  EXPECT_EQ(bridge.ReadIpText(), u"127.0.8.9");
  bridge.ReportProgress({kSending, 1, 100});
  const std::vector<std::u16string> expected = {u"read ip", u"progress Process:1%"};
  EXPECT_EQ(target.log, expected);
}

}  // namespace
}  // namespace moravel
