// The batch window driven offscreen against a fleet of stand-in devices
// served in this process (addresses from test_support::LoopbackAddresses):
// a typed list runs a job to a result per row, 停止 stops and stops again,
// 重试失败项 runs only what did not end ok, 导出报告 writes the report, a job
// that changes devices is confirmed once, and closing while devices run
// asks. The grid's model coalesces worker reports into few repaints.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/qt/background_work.h"
#include "moravel/app/dialog/batch_table_model.h"
#include "moravel/app/dialog/batch_window.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/run_history_dlg.h"
#include "moravel/devsim/device_simulator.h"
#include "moravel/inventory/inventory.h"
#include "moravel/presenter/batch_inventory.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test_support::ScratchFolder;

// A slow device, still answering within the version request's time-out.
constexpr int kSlowReplyMs = 350;

// Answers the window's boxes and pickers from fields and records them.
class RecordingBatchPrompts : public BatchPrompts {
 public:
  bool answerYes = false;
  std::u16string listFile, reportFile, pngFile;
  std::function<void()> whileAsking;
  QStringList messages;
  QStringList questions;  // "title|text"
  QStringList proposedReports;
  QStringList pickerStarts;  // where each file picker opened

  void ShowMessage(const std::u16string& text, const std::u16string&, MessageIcon) override {
    messages << QString::fromStdU16String(text);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    questions << QString::fromStdU16String(title) + u'|' + QString::fromStdU16String(text);
    if (whileAsking) whileAsking();
    return answerYes;
  }
  std::u16string PickListFile(const std::u16string& startIn) override {
    pickerStarts << QString::fromStdU16String(startIn);
    return listFile;
  }
  std::u16string PickReportFile(const std::u16string& proposed) override {
    proposedReports << QString::fromStdU16String(proposed);
    return reportFile;
  }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    pickerStarts << QString::fromStdU16String(startIn);
    return pngFile;
  }
};

// Stand-in devices at `addresses`, each in its own folder under `root`.
std::unique_ptr<devsim::DeviceSimulator> Fleet(const std::vector<std::string>& addresses,
                                               const std::filesystem::path& root,
                                               std::u16string version, int replyDelayMs = 0) {
  devsim::DeviceSimulatorOptions options;
  for (const std::string& address : addresses) {
    options.listenAddress += (options.listenAddress.empty() ? "" : ",") + address;
  }
  std::filesystem::create_directories(root);
  options.root = root;
  options.version = std::move(version);
  options.replyDelayMs = replyDelayMs;
  options.log = [](const std::string&) {};
  auto fleet = std::make_unique<devsim::DeviceSimulator>(std::move(options));
  std::string error;
  EXPECT_TRUE(fleet->Start(&error)) << error;
  return fleet;
}

QString Typed(const std::vector<std::string>& addresses) {
  QStringList list;
  for (const std::string& address : addresses) list << QString::fromStdString(address);
  return list.join(u',');
}

// Drives a batch window by its controls' object names.
struct WindowDriver {
  BatchWindow& window;

  QPushButton* Button(const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QString Cell(int row, int column) {
    return window.Model().index(row, column).data().toString();
  }
  QStringList Column(int column) {
    QStringList cells;
    for (int row = 0; row < window.Model().rowCount(); ++row) cells << Cell(row, column);
    return cells;
  }
  // A column as the grid shows it: filtered and sorted.
  QStringList Shown(int column) {
    QAbstractItemModel* shown = Table()->model();
    QStringList cells;
    for (int row = 0; row < shown->rowCount(); ++row) cells << shown->index(row, column).data().toString();
    return cells;
  }
  QTableView* Table() { return window.findChild<QTableView*>(QStringLiteral("deviceTable")); }
  void ShowOnly(const QString& caption) {
    auto* box = window.findChild<QComboBox*>(QStringLiteral("filterBox"));
    const int index = box->findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString();
    box->setCurrentIndex(index);
  }
  void ClickHeader(int column) {
    QHeaderView* header = Table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  void Type(const QString& list) {
    window.findChild<QLineEdit*>(QStringLiteral("listEdit"))->setText(list);
  }
  void Jobs(int jobs) { window.findChild<QSpinBox*>(QStringLiteral("jobsSpin"))->setValue(jobs); }
  // Presses a button that starts a batch and serves the UI until it ended.
  bool PressAndFinish(const char* name) {
    QSignalSpy finished(&window, &BatchWindow::batchFinished);
    Button(name)->click();
    return finished.count() > 0 || finished.wait(30000);
  }
  // Serves the UI until some row shows 进行中.
  bool WaitForRunningRow() {
    for (int i = 0; i < 300; ++i) {
      if (Column(BatchTableModel::kState).contains(QStringLiteral("进行中"))) return true;
      QTest::qWait(20);
    }
    return false;
  }
};

// A window of its own with recorded prompts and a scratch folder.
struct Fixture : WindowDriver {
  RecordingBatchPrompts prompts;
  BatchWindow ownWindow{&prompts};
  ScratchFolder scratch;

  // The scratch folder is the working folder: the inventory every batch
  // records and the read-backs land there, not beside the test program.
  Fixture() : WindowDriver{ownWindow} {
    window.SetFolders(scratch.Root().u16string(), u"");
    window.show();
  }
  // Serves addresses from a fleet in the scratch folder and types them as
  // the list.
  std::unique_ptr<devsim::DeviceSimulator> ServeAndType(const std::vector<std::string>& addresses,
                                                        int replyDelayMs = 0) {
    auto fleet = Fleet(addresses, scratch.Make("fleet"), u"V1.%i", replyDelayMs);
    Type(Typed(addresses));
    return fleet;
  }
};

TEST(BatchWindow, VersionOverATypedListRetryOfTheDeadAndTheReport) {
  Fixture f;
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(4);
  const std::vector<std::string> served(addresses.begin(), addresses.begin() + 3);
  auto fleet = f.ServeAndType(served);
  f.Type(Typed(addresses));
  ASSERT_TRUE(f.window.SelectJob("version"));
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  EXPECT_TRUE(f.prompts.questions.isEmpty());  // reading a version changes nothing
  EXPECT_EQ(f.Column(BatchTableModel::kIp), Typed(addresses).split(u','));
  EXPECT_EQ(f.Column(BatchTableModel::kState),
            QStringList({"成功", "成功", "成功", "失败"}));
  EXPECT_EQ(f.Column(BatchTableModel::kMessage).mid(0, 3), QStringList({"V1.1", "V1.2", "V1.3"}));
  EXPECT_FALSE(f.Cell(3, BatchTableModel::kMessage).isEmpty());
  EXPECT_TRUE(f.Button("retryButton")->isEnabled());
  // A device notes a request once its answer is sent, which the batch may
  // have read and ended on first.
  ASSERT_TRUE(fleet->WaitForRequests(3, 5000));
  int requestsBefore = 0;
  for (size_t i = 0; i < 3; ++i) requestsBefore += fleet->State(i).requests;

  // The dead device comes up; only it runs again, the others keep theirs.
  auto late = Fleet({addresses[3]}, f.scratch.Make("late"), u"V9.%i");
  ASSERT_TRUE(f.PressAndFinish("retryButton"));
  EXPECT_EQ(f.Column(BatchTableModel::kState), QStringList({"成功", "成功", "成功", "成功"}));
  EXPECT_EQ(f.Column(BatchTableModel::kMessage), QStringList({"V1.1", "V1.2", "V1.3", "V9.1"}));
  int requestsAfter = 0;
  for (size_t i = 0; i < 3; ++i) requestsAfter += fleet->State(i).requests;
  EXPECT_EQ(requestsAfter, requestsBefore);
  EXPECT_EQ(f.window.Model().Results()[3].attempts, 2);
  EXPECT_FALSE(f.Button("retryButton")->isEnabled());

  f.prompts.reportFile = f.scratch.Path("report.csv").u16string();
  f.Button("exportButton")->click();
  EXPECT_TRUE(f.prompts.messages.isEmpty()) << f.prompts.messages.join(u'\n').toStdString();
  const std::string report = f.scratch.Read("report.csv");
  ASSERT_GT(report.size(), 3u);
  EXPECT_EQ(report.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(report.substr(3, report.find("\r\n") - 3),
            "row,number,name,ip,outcome,message,attempts,seconds");
  EXPECT_NE(report.find("," + addresses[3] + ",ok,V9.1,2,"), std::string::npos) << report;

  f.prompts.reportFile = f.scratch.Path("report.xlsx").u16string();
  f.Button("exportButton")->click();
  EXPECT_EQ(f.scratch.Read("report.xlsx").substr(0, 4), std::string("PK\x03\x04", 4));
  // A format the report has not: said so, nothing written.
  f.prompts.reportFile = f.scratch.Path("report.txt").u16string();
  f.Button("exportButton")->click();
  ASSERT_EQ(f.prompts.messages.size(), 1);
  EXPECT_TRUE(f.prompts.messages[0].startsWith(QStringLiteral("报告未保存"))) << f.prompts.messages[0].toStdString();
  EXPECT_FALSE(f.scratch.Exists("report.txt"));
}

TEST(BatchWindow, RefusedListsAreNamedAndLoadNothing) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "请先选择设备列表文件，或输入设备地址、范围或子网"},
      {"127.0.0.1,127.0.0.01", "127.0.0.1"},  // one device twice, by its parsed address
      {"300.1.2.3", "300.1.2.3"},
  };
  for (const auto& [typed, named] : cases) {
    Fixture f;
    f.Type(typed);
    f.Button("startButton")->click();
    ASSERT_EQ(f.prompts.messages.size(), 1) << typed.toStdString();
    EXPECT_TRUE(f.prompts.messages[0].contains(named)) << f.prompts.messages[0].toStdString();
    EXPECT_EQ(f.window.Model().rowCount(), 0);
    EXPECT_FALSE(f.window.IsRunning());
  }
}

TEST(BatchWindow, ATypedRangeOfTenThousandDevicesIsOneRowEach) {
  Fixture f;
  f.Type(QStringLiteral("10.1.0.1-10.1.39.16"));
  f.Button("loadButton")->click();
  ASSERT_EQ(f.window.Model().rowCount(), 10000);
  EXPECT_EQ(f.Cell(0, BatchTableModel::kIp), QStringLiteral("10.1.0.1"));
  EXPECT_EQ(f.Cell(9999, BatchTableModel::kIp), QStringLiteral("10.1.39.16"));
  EXPECT_EQ(f.Cell(9999, BatchTableModel::kRow), QStringLiteral("10000"));
  EXPECT_EQ(f.Cell(9999, BatchTableModel::kState), QStringLiteral("未执行"));
  EXPECT_TRUE(f.prompts.messages.isEmpty());
}

// 停止 once: the running devices finish and no other starts; pressed again:
// the running ones are cancelled too. Either way the batch ends and what
// did not run is left for 重试失败项.
TEST(BatchWindow, StopOnceLetsRunningDevicesFinishAndAgainCancelsThem) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "stopped twice" : "stopped once");
    Fixture f;
    const std::vector<std::string> addresses = test_support::LoopbackAddresses(6);
    auto fleet = f.ServeAndType(addresses, kSlowReplyMs);
    f.Jobs(2);
    QSignalSpy finished(&f.window, &BatchWindow::batchFinished);
    f.Button("startButton")->click();
    ASSERT_TRUE(f.WaitForRunningRow());
    f.Button("stopButton")->click();
    if (twice) f.Button("stopButton")->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    const QStringList states = f.Column(BatchTableModel::kState);
    const int ok = static_cast<int>(states.count(QStringLiteral("成功")));
    const int cancelled = static_cast<int>(states.count(QStringLiteral("已取消")));
    const int notRun = static_cast<int>(states.count(QStringLiteral("未执行")));
    EXPECT_EQ(ok + cancelled + notRun, 6) << states.join(u' ').toStdString();
    EXPECT_GE(notRun, 4);  // at most the two running devices went on
    if (twice) {
      EXPECT_GE(notRun + cancelled, 5);
    } else {
      EXPECT_EQ(cancelled, 0);
      EXPECT_GE(ok, 1);
      // Only devices that ended ok were asked; each notes its request once
      // its answer is sent, which the batch may have read and ended on first.
      EXPECT_TRUE(fleet->WaitForRequests(ok, 5000));
      int answered = 0;
      for (size_t i = 0; i < addresses.size(); ++i) answered += fleet->State(i).requests > 0;
      EXPECT_EQ(answered, ok);
    }
    EXPECT_FALSE(f.window.IsRunning());
    EXPECT_TRUE(f.Button("startButton")->isEnabled());
    EXPECT_TRUE(f.Button("retryButton")->isEnabled());
  }
}

TEST(BatchWindow, JobsThatChangeDevicesAreConfirmedOnceAndNoSendsNothing) {
  struct Case {
    const char* job;
    QString question;  // %1 first, %2 last address
  };
  const std::vector<Case> cases = {
      {"reset", "批量操作|确定要复位这3台设备吗?"},
      {"restart", "批量操作|确定要对这3台设备执行“分机重启”吗?\n第一台: %1\n最后一台: %2"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::vector<std::string> addresses = test_support::LoopbackAddresses(3);
    auto fleet = f.ServeAndType(addresses);
    ASSERT_TRUE(f.window.SelectJob(c.job));
    QSignalSpy started(&f.window, &BatchWindow::batchStarted);
    f.Button("startButton")->click();
    EXPECT_EQ(f.prompts.questions,
              QStringList({QString(c.question)
                               .replace(QStringLiteral("%1"), QString::fromStdString(addresses[0]))
                               .replace(QStringLiteral("%2"), QString::fromStdString(addresses[2]))}));
    EXPECT_EQ(started.count(), 0);
    QTest::qWait(100);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fleet->State(i).requests, 0) << c.job;

    // Yes runs it, and the question is not asked per device.
    f.prompts.answerYes = true;
    f.prompts.questions.clear();
    ASSERT_TRUE(f.PressAndFinish("startButton"));
    EXPECT_EQ(f.prompts.questions.size(), 1);
    EXPECT_EQ(f.Column(BatchTableModel::kState), QStringList({"成功", "成功", "成功"}))
        << f.Column(BatchTableModel::kMessage).join(u'|').toStdString();
  }
}

TEST(BatchWindow, ClosingWhileDevicesRunAsksAndYesClosesOnceTheyEnded) {
  Fixture f;
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(4);
  auto fleet = f.ServeAndType(addresses, kSlowReplyMs);
  f.Jobs(1);
  f.Button("startButton")->click();
  ASSERT_TRUE(f.WaitForRunningRow());

  f.window.close();  // No: keeps working
  EXPECT_EQ(f.prompts.questions,
            QStringList({QStringLiteral("批量操作|") + QString::fromUtf16(common::kStopAndCloseQuestion)}));
  EXPECT_TRUE(f.window.isVisible());
  EXPECT_TRUE(f.window.IsRunning());

  f.prompts.answerYes = true;
  QSignalSpy finished(&f.window, &BatchWindow::batchFinished);
  f.window.close();
  EXPECT_TRUE(f.window.isVisible());  // until the workers have ended
  ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
  QTest::qWait(50);
  EXPECT_FALSE(f.window.isVisible());
  EXPECT_GE(f.Column(BatchTableModel::kState).count(QStringLiteral("未执行")), 2);
}

// 重试失败项 queues the rows again: while they wait and run, 信息 shows
// nothing of the earlier run's message.
TEST(BatchWindow, ARowQueuedAgainShowsNoMessageOfItsLastRun) {
  Fixture f;
  QAbstractItemModelTester tester(f.Table()->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  f.ClickHeader(BatchTableModel::kState);  // the grid re-sorts as rows change
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(2);
  auto fleet = f.ServeAndType({addresses[0]});
  f.Type(Typed(addresses));
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  ASSERT_EQ(f.Cell(1, BatchTableModel::kState), QStringLiteral("失败"));
  ASSERT_FALSE(f.Cell(1, BatchTableModel::kMessage).isEmpty());

  auto late = Fleet({addresses[1]}, f.scratch.Make("late"), u"V9.%i", kSlowReplyMs);
  QSignalSpy finished(&f.window, &BatchWindow::batchFinished);
  f.Button("retryButton")->click();
  ASSERT_TRUE(f.window.IsRunning());
  const QString waiting = f.Cell(1, BatchTableModel::kState);
  EXPECT_TRUE(waiting == QStringLiteral("等待") || waiting.startsWith(QStringLiteral("进行中")))
      << waiting.toStdString();
  EXPECT_EQ(f.Cell(1, BatchTableModel::kMessage), QString());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return f.Cell(1, BatchTableModel::kState).startsWith(QStringLiteral("进行中")); }, 10000));
  EXPECT_EQ(f.Cell(1, BatchTableModel::kMessage), QString());
  EXPECT_EQ(f.Cell(0, BatchTableModel::kMessage), QStringLiteral("V1.1"));  // not run again
  ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
  EXPECT_EQ(f.Cell(1, BatchTableModel::kMessage), QStringLiteral("V9.1"));
}

// The retried device's seconds in the exported report are its own (a
// retry after 停止 twice once exported the machine's uptime).
TEST(BatchWindow, TheReportAfterARetryHoldsEachDevicesOwnSeconds) {
  Fixture f;
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(2);
  auto fleet = f.ServeAndType({addresses[0]});
  f.Type(Typed(addresses));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  auto late = Fleet({addresses[1]}, f.scratch.Make("late"), u"V9.%i");
  ASSERT_TRUE(f.PressAndFinish("retryButton"));
  const double windowSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
  for (const batch::DeviceResult& result : f.window.Model().Results()) {
    EXPECT_EQ(result.outcome, batch::Outcome::kOk);
    EXPECT_LE(result.seconds, windowSeconds);
  }
}

// Sorting by a header click and the filters, on a list of 10,000 rows.
TEST(BatchWindow, TheGridSortsByAnyColumnAndShowsOneOutcomeAtATime) {
  Fixture f;
  f.Type(QStringLiteral("10.1.0.1-10.1.39.16"));
  f.Button("loadButton")->click();
  ASSERT_EQ(f.Table()->model()->rowCount(), 10000);
  EXPECT_EQ(f.Shown(BatchTableModel::kIp).first(), QStringLiteral("10.1.0.1"));
  f.ClickHeader(BatchTableModel::kIp);
  f.ClickHeader(BatchTableModel::kIp);  // again: the other way round
  QStringList ips = f.Shown(BatchTableModel::kIp);
  EXPECT_EQ(ips.first(), QStringLiteral("10.1.39.16"));
  EXPECT_EQ(ips.last(), QStringLiteral("10.1.0.1"));
  // As addresses, not as texts (which would put "10.1.0.9" first).
  EXPECT_EQ(ips.mid(ips.size() - 10, 2), QStringList({"10.1.0.10", "10.1.0.9"}));
  EXPECT_EQ(f.Shown(BatchTableModel::kRow).first(), QStringLiteral("10000"));

  // Three devices end three ways; each filter shows its own.
  std::vector<size_t> ends = {5, 600, 9000};
  f.window.Model().MarkQueued(ends);
  const batch::Outcome outcomes[] = {batch::Outcome::kFailed, batch::Outcome::kUnconfirmed,
                                     batch::Outcome::kCancelled};
  for (size_t i = 0; i < ends.size(); ++i) {
    batch::DeviceResult result;
    result.outcome = outcomes[i];
    result.message = u"m";
    f.window.Model().DeviceFinished(ends[i], result);
  }
  f.window.Model().Flush();
  const struct {
    const char* filter;
    int rows;
    QStringList firstIps;
  } cases[] = {
      {"失败", 2, {"10.1.35.41", "10.1.0.6"}},  // failed and cancelled, IP descending
      {"未确认", 1, {"10.1.2.89"}},
      {"未执行", 9997, {"10.1.39.16"}},
      {"全部", 10000, {"10.1.39.16"}},
  };
  for (const auto& c : cases) {
    f.ShowOnly(QString::fromUtf8(c.filter));
    EXPECT_EQ(f.Table()->model()->rowCount(), c.rows) << c.filter;
    EXPECT_EQ(f.Shown(BatchTableModel::kIp).mid(0, c.firstIps.size()), c.firstIps) << c.filter;
  }
  // A device that fails while 失败 is shown appears there.
  f.ShowOnly(QStringLiteral("失败"));
  batch::DeviceResult failed;
  failed.outcome = batch::Outcome::kFailed;
  f.window.Model().DeviceFinished(7, failed);
  f.window.Model().Flush();
  EXPECT_EQ(f.Table()->model()->rowCount(), 3);
}

TEST(BatchWindow, OpensWithItsWholeFrameInsideTheScreensAvailableArea) {
  RecordingBatchPrompts prompts;
  QWidget owner;
  const QRect available = owner.screen()->availableGeometry();
  const struct {
    const char* name;
    QRect ownerAt;
  } cases[] = {
      {"owner in the middle", QRect(available.center() - QPoint(100, 80), QSize(200, 160))},
      {"owner at the bottom right", QRect(available.bottomRight() - QPoint(150, 100), QSize(150, 100))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owner.setGeometry(c.ownerAt);
    owner.show();
    BatchWindow window(&prompts, &owner);
    window.show();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << ',' << window.frameGeometry().y() << ' '
        << window.frameGeometry().width() << 'x' << window.frameGeometry().height() << " in "
        << available.width() << 'x' << available.height();
  }
}

TEST(BatchWindow, ExportProposesADatedReportInTheWorkingFolder) {
  Fixture f;
  f.window.SetClock([] { return LocalMinute{2026, 12, 17, 15, 30}; });
  f.window.SetFolders(f.scratch.Root().u16string(), u"");
  f.Type(QStringLiteral("127.0.0.1"));
  f.Button("loadButton")->click();
  f.prompts.reportFile.clear();  // cancelled: nothing written
  f.Button("exportButton")->click();
  const QString proposed =
      QString::fromStdU16String(f.scratch.Root().u16string()) + QStringLiteral("/批量报告-20261217-1530.xlsx");
  EXPECT_EQ(f.prompts.proposedReports, QStringList({proposed}));
  EXPECT_TRUE(f.prompts.messages.isEmpty());
}

// The wait-back is offered for the upgrades only; ticked, an upgrade is
// confirmed by the device's version after its restart.
TEST(BatchWindow, AnUpgradeWithTheWaitBackIsConfirmedByTheVersionAfterTheRestart) {
  Fixture f;
  auto* check = f.window.findChild<QCheckBox*>(QStringLiteral("waitBackCheck"));
  auto* minutes = f.window.findChild<QSpinBox*>(QStringLiteral("waitBackMinutes"));
  ASSERT_NE(check, nullptr);
  ASSERT_NE(minutes, nullptr);
  EXPECT_EQ(check->text(), QStringLiteral("等待设备重启并确认版本"));
  EXPECT_EQ(minutes->value(), 10);
  ASSERT_TRUE(f.window.SelectJob("version"));
  EXPECT_FALSE(check->isEnabled());
  ASSERT_TRUE(f.window.SelectJob("upgrade-ext"));
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(minutes->isEnabled());
  check->setChecked(true);
  EXPECT_TRUE(minutes->isEnabled());

  const std::vector<std::string> addresses = test_support::LoopbackAddresses(1);
  devsim::DeviceSimulatorOptions options;
  options.listenAddress = addresses[0];
  options.root = f.scratch.Make("fleet");
  options.version = u"V1";
  options.upgradeRestartMs = 300;
  options.upgradedVersion = u"V2";
  options.log = [](const std::string&) {};
  devsim::DeviceSimulator device(std::move(options));
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;
  f.scratch.Write("work/update.rar", std::string(1000, 'u'));
  f.window.SetFolders((f.scratch.Root() / "work").u16string(), u"");
  f.Type(QString::fromStdString(addresses[0]));
  f.prompts.answerYes = true;
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kState), QStringLiteral("成功"));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kMessage), QStringLiteral("V1 → V2"));
}

// 重试失败项 over an upgrade cancelled after its package arrived: the row is
// 未确认, and the retry only asks the device for its version, never sending
// the package again.
TEST(BatchWindow, RetryOfAnUnconfirmedUpgradeOnlyReadsTheVersion) {
  Fixture f;
  const std::string address = test_support::LoopbackAddress();
  auto serve = [&](const char* folder, int replyDelayMs) {
    devsim::DeviceSimulatorOptions options;
    options.listenAddress = address;
    options.root = f.scratch.Make(folder);
    options.version = u"V2";
    options.replyDelayMs = replyDelayMs;
    options.upgradeRestartMs = 100;
    options.log = [](const std::string&) {};
    auto device = std::make_unique<devsim::DeviceSimulator>(std::move(options));
    std::string error;
    EXPECT_TRUE(device->Start(&error)) << error;
    return device;
  };
  // It takes the package, restarts, and answers only much later.
  auto taking = serve("taking", 30000);
  f.scratch.Write("work/update.rar", std::string(1000, 'u'));
  f.window.SetFolders((f.scratch.Root() / "work").u16string(), u"");
  f.Type(QString::fromStdString(address));
  ASSERT_TRUE(f.window.SelectJob("upgrade-ext"));
  f.prompts.answerYes = true;
  QSignalSpy finished(&f.window, &BatchWindow::batchFinished);
  f.Button("startButton")->click();
  for (int i = 0; i < 1500 && taking->State(0).upgradeRestarts == 0; ++i) QTest::qWait(20);
  ASSERT_EQ(taking->State(0).upgradeRestarts, 1);
  f.Button("stopButton")->click();
  f.Button("stopButton")->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kState), QStringLiteral("未确认"));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kMessage), QStringLiteral("已取消：设备已收到完整文件"));
  taking.reset();

  auto back = serve("back", 0);
  ASSERT_TRUE(f.PressAndFinish("retryButton"));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kState), QStringLiteral("成功"));
  EXPECT_EQ(f.Cell(0, BatchTableModel::kMessage), QStringLiteral("已确认版本 V2"));
  EXPECT_EQ(back->State(0).upgradeRestarts, 0);
  EXPECT_FALSE(std::filesystem::exists(f.scratch.Root() / "back" / devsim::kPackageFile));
}

// Reports from the workers reach the view as few dataChanged signals as
// runs of neighbouring rows allow, however many devices reported.
TEST(BatchTableModel, WorkerReportsAreCoalescedIntoRunsOfChangedRows) {
  struct Case {
    std::vector<size_t> rows;
    int emitted;
  };
  std::vector<size_t> all(10000);
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<Case> cases = {{all, 1}, {{7, 1, 2, 3}, 2}, {{9999, 0}, 2}, {std::vector<size_t>(), 0}};
  std::vector<batch::Device> devices(10000);
  for (const Case& c : cases) {
    BatchTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDevices(&devices);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 4; ++w) {
      workers.emplace_back([&, w] {
        for (size_t i = w; i < c.rows.size(); i += 4) {
          model.DeviceStarted(c.rows[i], 1);
          model.DeviceProgress(c.rows[i], u"Process:50%");
          batch::DeviceResult result;
          result.outcome = batch::Outcome::kOk;
          result.message = u"V1";
          model.DeviceFinished(c.rows[i], result);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(changed.count(), 0);  // nothing reaches the view from a worker
    model.Flush();
    EXPECT_EQ(changed.count(), c.emitted);
    for (size_t row : c.rows) {
      EXPECT_EQ(model.index(static_cast<int>(row), BatchTableModel::kState).data().toString(),
                QStringLiteral("成功"));
      EXPECT_EQ(model.index(static_cast<int>(row), BatchTableModel::kProgress).data().toString(),
                QStringLiteral("Process:50%"));
    }
  }
}

TEST(BatchWindow, FilePickersOpenInTheMainDialogsWorkingFolder) {
  Fixture f;
  const std::filesystem::path site = f.scratch.Make("site");
  f.window.SetFolders(site.u16string(), u"");
  f.Button("pickListButton")->click();
  EXPECT_EQ(f.prompts.pickerStarts, QStringList({QString::fromStdString(site.string())}));
}

TEST(BatchWindow, TheMainDialogOpensItFromItsButtonAndItsContextMenu) {
  CMoravelDlg dlg;
  dlg.show();
  auto* button = dlg.findChild<QPushButton*>(QStringLiteral("batchButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(dlg.rect().contains(button->geometry()));
  // In free space: it covers none of the template's controls.
  for (QWidget* other : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other != button && other->isVisibleTo(&dlg)) {
      EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
    }
  }
  button->click();
  auto* window = dlg.findChild<BatchWindow*>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  window->hide();
  auto* entry = dlg.findChild<QAction*>(QStringLiteral("batchEntry"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(dlg.findChild<BatchWindow*>(), window);  // one window, shown again
  EXPECT_TRUE(window->isVisible());
}

// Ending the program while a batch runs goes through the batch window's
// question (the Qt box here, answered No); the main dialog stays while the
// batch does, and closes once it has ended.
TEST(BatchWindow, TheMainDialogStaysWhileABatchRunsAndTheAnswerIsNo) {
  // Entered first: the dialog's working folder, where the batch is recorded.
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  CMoravelDlg dlg;
  dlg.show();
  BatchWindow* window = dlg.OpenBatchWindow();
  WindowDriver batch{*window};
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(3);
  auto fleet = Fleet(addresses, scratch.Make("fleet"), u"V1.%i", kSlowReplyMs);
  batch.Type(Typed(addresses));
  batch.Jobs(1);
  QSignalSpy finished(window, &BatchWindow::batchFinished);
  batch.Button("startButton")->click();
  ASSERT_TRUE(window->IsRunning());

  QStringList asked;
  QTimer answerNo;
  QObject::connect(&answerNo, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked << box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  answerNo.start(10);
  dlg.close();
  EXPECT_EQ(asked, QStringList({QString::fromUtf16(common::kStopAndCloseQuestion)}));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(window->IsRunning());

  ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
  dlg.close();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(asked.size(), 1);
}

// The working folder's inventory: a batch from the window is recorded as
// moravel-cli records its own, the skip box leaves the device the inventory
// knows at that version untouched, the grid shows each device's past and
// filters by it, and an inventory that cannot be used stops the batch.
TEST(BatchWindow, ABatchIsRecordedAndTheSkipBoxLeavesADeviceAtThatVersionUntouched) {
  Fixture f;
  const std::filesystem::path site = f.scratch.Make("site");
  f.window.SetFolders(site.u16string(), u"");
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(3);
  auto fleet = f.ServeAndType(addresses);  // V1.1, V1.2, V1.3
  ASSERT_TRUE(f.window.SelectJob("version"));
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  EXPECT_EQ(f.Column(BatchTableModel::kLastVersion), QStringList({"V1.1", "V1.2", "V1.3"}));
  EXPECT_EQ(f.Column(BatchTableModel::kLastResult), QStringList({"成功", "成功", "成功"}));
  ASSERT_TRUE(fleet->WaitForRequests(3, 5000));
  std::vector<int> before;
  for (size_t i = 0; i < 3; ++i) before.push_back(fleet->State(i).requests);

  f.window.findChild<QCheckBox*>(QStringLiteral("skipCheck"))->setChecked(true);
  f.window.findChild<QLineEdit*>(QStringLiteral("skipVersionEdit"))->setText(QStringLiteral("V1.2"));
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  EXPECT_EQ(f.Column(BatchTableModel::kState), QStringList({"成功", "已跳过", "成功"}));
  ASSERT_TRUE(fleet->WaitForRequests(before[0] + before[2] + 2 + before[1], 5000));
  EXPECT_EQ(fleet->State(1).requests, before[1]);  // nothing was sent to it
  EXPECT_GT(fleet->State(0).requests, before[0]);
  f.ShowOnly(QStringLiteral("已跳过"));
  EXPECT_EQ(f.Shown(BatchTableModel::kIp), QStringList({QString::fromStdString(addresses[1])}));
  f.ShowOnly(QStringLiteral("非此版本"));
  EXPECT_EQ(f.Shown(BatchTableModel::kIp), QStringList({QString::fromStdString(addresses[0]),
                                                        QString::fromStdString(addresses[2])}));
  f.ShowOnly(QStringLiteral("全部"));

  std::string error;
  auto db = inventory::Inventory::Open((site / "moravel.db").string(), false, error);
  ASSERT_NE(db, nullptr) << error;
  std::vector<inventory::RunRecord> runs;
  ASSERT_TRUE(db->Runs(runs, error)) << error;
  ASSERT_EQ(runs.size(), 2u);
  for (const inventory::RunRecord& run : runs) {
    EXPECT_EQ(run.job, "version");
    EXPECT_EQ(run.program, kWindowProgram);
    EXPECT_EQ(run.total, 3);
    EXPECT_TRUE(run.ended.has_value());
  }
  EXPECT_EQ(runs[0].counts.ok + runs[1].counts.ok, 5);
  EXPECT_EQ(runs[0].counts.skipped + runs[1].counts.skipped, 1);
  db.reset();

  // 运行记录: the runs newest first, and the skipped device's log.
  f.Button("historyButton")->click();
  auto* history = f.window.findChild<RunHistoryDialog*>();
  ASSERT_NE(history, nullptr);
  auto* runTable = history->findChild<QTableWidget*>(QStringLiteral("runTable"));
  ASSERT_EQ(runTable->rowCount(), 2);
  EXPECT_EQ(runTable->item(0, 0)->text(), QString::number(runs[1].id));
  history->findChild<QLineEdit*>(QStringLiteral("historyAddress"))
      ->setText(QString::fromStdString(addresses[1]));
  history->findChild<QPushButton*>(QStringLiteral("historyButton"))->click();
  auto* log = history->findChild<QTableWidget*>(QStringLiteral("historyTable"));
  QStringList outcomes;
  for (int row = 0; row < log->rowCount(); ++row) outcomes << log->item(row, 3)->text();
  EXPECT_EQ(outcomes, QStringList({"成功", "已跳过"}));
  history->close();

  // A new site's inventory knows no version: with 先读取版本 the devices are
  // asked first, and the one at V1.3 is skipped all the same.
  f.window.SetFolders(f.scratch.Make("fresh").u16string(), u"");
  f.window.findChild<QLineEdit*>(QStringLiteral("skipVersionEdit"))->setText(QStringLiteral("V1.3"));
  auto* checkFirst = f.window.findChild<QCheckBox*>(QStringLiteral("checkFirstCheck"));
  checkFirst->setChecked(true);
  ASSERT_TRUE(f.PressAndFinish("startButton"));
  EXPECT_EQ(f.Column(BatchTableModel::kState), QStringList({"成功", "成功", "已跳过"}));
  checkFirst->setChecked(false);

  // Another folder whose moravel.db is no inventory: said, nothing sent, the file kept.
  const std::filesystem::path other = f.scratch.Make("other");
  const std::string notes = "the technician's notes, not an inventory\n";
  f.scratch.Write("other/moravel.db", notes);
  f.window.SetFolders(other.u16string(), u"");
  int sent = 0;
  for (size_t i = 0; i < 3; ++i) sent += fleet->State(i).requests;
  QSignalSpy started(&f.window, &BatchWindow::batchStarted);
  f.Button("startButton")->click();
  EXPECT_EQ(started.count(), 0);
  ASSERT_EQ(f.prompts.messages.size(), 1);
  EXPECT_TRUE(f.prompts.messages[0].startsWith(QString::fromUtf16(kInventoryRefusedPrefix)));
  EXPECT_TRUE(f.prompts.messages[0].contains(QString::fromStdU16String((other / "moravel.db").u16string())))
      << f.prompts.messages[0].toStdString();
  QTest::qWait(100);
  int sentAfter = 0;
  for (size_t i = 0; i < 3; ++i) sentAfter += fleet->State(i).requests;
  EXPECT_EQ(sentAfter, sent);
  EXPECT_EQ(f.scratch.Read("other/moravel.db"), notes);
}

}  // namespace
}  // namespace moravel
