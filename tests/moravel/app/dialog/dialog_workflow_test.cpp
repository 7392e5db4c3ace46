// Workflows run from the dialog against the stand-in device: results land in
// the dialog's boxes, transfers show their progress in control 1007 and the
// bar, the Part's messages follow, and nothing else can start meanwhile.
// The device runs in this process on 127.0.8.x, one address per test.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <string>
#include <utility>

#include "common/qt/background_work.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/qt_template_builder.h"
#include "moravel/devsim/device_simulator.h"
#include "moravel/inventory/inventory.h"
#include "tests/moravel/app/dialog/dialog_recording_prompts.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test::RecordingPrompts;
using test_support::ScratchFolder;

// The stand-in device at `address`, serving files under `root`.
class Device {
 public:
  Device(const std::string& address, const std::filesystem::path& root,
         void (*tune)(devsim::DeviceSimulatorOptions&) = nullptr) {
    std::filesystem::create_directories(root);
    devsim::DeviceSimulatorOptions options;
    options.listenAddress = address;
    options.root = root;
    options.log = [](const std::string&) {};
    if (tune) tune(options);
    m_sim = std::make_unique<devsim::DeviceSimulator>(std::move(options));
    std::string error;
    m_started = m_sim->Start(&error);
    EXPECT_TRUE(m_started) << error;
  }
  devsim::DeviceState State() const { return m_sim->State(); }

 private:
  std::unique_ptr<devsim::DeviceSimulator> m_sim;
  bool m_started = false;
};

// The dialog as the technician has it, with a recorder for its boxes.
struct Fixture {
  RecordingPrompts prompts;
  CMoravelDlg dlg{&prompts};

  explicit Fixture(const QString& ip) {
    prompts.dialog = &dlg;
    // The pauses around a host's read-back stay real: the device needs them
    // to store an upload before it can be read back.
    dlg.show();
    Box(kIdIpBox)->setText(ip);
  }
  QLineEdit* Box(int id) { return FindControl<QLineEdit>(dlg, id); }
  QPushButton* Button(int id) { return FindControl<QPushButton>(dlg, id); }
  QLabel* ProgressText() { return FindControl<QLabel>(dlg, kIdProgressText); }
  QProgressBar* Bar() { return dlg.findChild<QProgressBar*>(QStringLiteral("progressBar")); }
  QPushButton* CancelButton() { return dlg.findChild<QPushButton*>(QStringLiteral("cancelButton")); }

  // Presses a button and serves the UI thread until its workflow has ended.
  bool Press(int id) {
    QSignalSpy finished(&dlg, &CMoravelDlg::workflowFinished);
    Button(id)->click();
    return finished.count() > 0 || finished.wait(15000);
  }
  void ChooseFolder(const std::filesystem::path& folder) {
    prompts.folder = folder.u16string();
    ASSERT_TRUE(Press(kIdChooseWorkFolder));
    prompts.messages.clear();
  }
};

std::string Bytes(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('A' + i % 23);
  return bytes;
}

TEST(DialogWorkflow, ReadVersionFillsTheVersionBoxWithoutAMessageAndRecordsIt) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.1", scratch.Make("device"),
                [](devsim::DeviceSimulatorOptions& o) { o.version = u"V7 v1.0.13 Bate 2"; });
  Fixture f(QStringLiteral("127.0.8.1"));
  ASSERT_TRUE(f.Press(kIdReadVersion));
  EXPECT_EQ(f.Box(kIdVersionBox)->text(), QStringLiteral("V7 v1.0.13 Bate 2"));
  EXPECT_TRUE(f.prompts.messages.empty());

  // The working folder's inventory holds the run and the version read.
  const std::filesystem::path folder(f.dlg.GetWorkflows().WorkingFolder());
  std::string error;
  auto db = inventory::Inventory::Open((folder / "moravel.db").string(), false, error);
  ASSERT_NE(db, nullptr) << error;
  std::vector<inventory::DeviceRecord> devices;
  ASSERT_TRUE(db->Devices({inventory::DeviceFilter::Kind::kVersion, "V7 v1.0.13 Bate 2"}, devices,
                          error))
      << error;
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].ip, "127.0.8.1");
  std::vector<inventory::RunRecord> runs;
  ASSERT_TRUE(db->Runs(runs, error)) << error;
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().job, "version");
  EXPECT_EQ(runs.back().program, "moravel");
}

TEST(DialogWorkflow, HostUploadShowsItsProgressThenEndsWithTheRestartReminder) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.2", scratch.Make("device"));
  const std::string document = Bytes(5000);
  scratch.Write("work/test.xml", document);
  Fixture f(QStringLiteral("127.0.8.2"));
  f.ChooseFolder(scratch.Root() / "work");

  ASSERT_TRUE(f.Press(kIdUploadHostConfigUserDev));
  ASSERT_EQ(f.prompts.Texts(),
            QStringList({"发送成功!", "下载成功!", "更新成功，请手动重启设备!"}));
  const test::SeenMessage& sent = f.prompts.messages[0];
  EXPECT_EQ(sent.title, QStringLiteral("Moravel"));
  EXPECT_EQ(sent.icon, MessageIcon::kInformation);
  EXPECT_EQ(sent.progressText, QStringLiteral("Process:100%"));
  EXPECT_TRUE(sent.barVisible);
  EXPECT_EQ(sent.barValue, 100);
  // The read-back clears the text when it is done, and the bar goes with it.
  EXPECT_TRUE(f.ProgressText()->text().isEmpty());
  EXPECT_FALSE(f.Bar()->isVisible());
  EXPECT_EQ(scratch.Read("device/UserDev/test.xml"), document);
  EXPECT_EQ(scratch.Read("work/test_from_dev.xml"), document);
}

TEST(DialogWorkflow, ExtensionPackageLeavesItsLastPercentageInTextAndBar) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.3", scratch.Make("device"));
  const std::string package = Bytes(0x24000 * 2 + 10);
  scratch.Write("work/update.rar", package);
  Fixture f(QStringLiteral("127.0.8.3"));
  f.ChooseFolder(scratch.Root() / "work");

  ASSERT_TRUE(f.Press(kIdUpgradeExtensionPackage));
  ASSERT_EQ(f.prompts.Texts(), QStringList({"软件升级已启动，请等待终端完成升级!"}));
  EXPECT_EQ(f.prompts.messages[0].progressText, QStringLiteral("Process:100%"));
  EXPECT_EQ(f.ProgressText()->text(), QStringLiteral("Process:100%"));
  EXPECT_TRUE(f.Bar()->isVisible());
  EXPECT_EQ(f.Bar()->value(), 100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scratch.Read("device/command/update.rar") == package; }, 5000));
}

TEST(DialogWorkflow, HostPackageProgressOnlyRisesAndClearsAfterTheTransfer) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.6", scratch.Make("device"));
  scratch.Write("work/update.rar", Bytes(300000));
  Fixture f(QStringLiteral("127.0.8.6"));
  f.ChooseFolder(scratch.Root() / "work");
  QStringList shown;
  QObject::connect(&f.dlg, &CMoravelDlg::progressTextChanged,
                   [&](const QString& text) { shown << text; });

  ASSERT_TRUE(f.Press(kIdUpgradeHostPackage));
  ASSERT_EQ(f.prompts.Texts(),
            QStringList({"发送成功!", "更新成功，请稍候！\n设备会在2~3分钟内完成升级，自动重启!"}));
  ASSERT_GE(shown.size(), 3);
  EXPECT_EQ(shown.first(), QString());  // the job's start clears the last job's text
  EXPECT_EQ(shown.last(), QString());  // PutFile clears the text after a whole transfer
  int last = -1;
  for (qsizetype i = 1; i + 1 < shown.size(); ++i) {
    ASSERT_TRUE(shown[i].startsWith(QStringLiteral("Process:"))) << shown[i].toStdString();
    const int percent = shown[i].mid(8).chopped(1).toInt();
    EXPECT_GE(percent, last) << shown.join(u' ').toStdString();
    last = percent;
  }
  EXPECT_EQ(last, 100);
  EXPECT_FALSE(f.Bar()->isVisible());
}

TEST(DialogWorkflow, NothingElseStartsWhileAWorkflowRuns) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.4", scratch.Make("device"));
  Fixture f(QStringLiteral("127.0.8.4"));
  bool running = false, buttonsDisabled = true, boxesDisabled = true, aboutDisabled = false;
  bool cancelOffered = false, stillOpen = false, probed = false;
  // The reset question: Yes; the two close questions: No.
  f.prompts.answers = {true, false, false};
  f.prompts.whileAsking = [&] {
    // Only the reset question does the probing; the close questions it
    // raises come back here and must not.
    if (std::exchange(probed, true)) return;
    running = f.dlg.IsWorkflowRunning();
    for (auto* b : f.dlg.findChildren<QPushButton*>()) {
      if (b->objectName() == QStringLiteral("cancelButton")) {
        cancelOffered = b->isVisible() && b->isEnabled();
      } else {
        buttonsDisabled &= !b->isEnabled();
      }
    }
    for (auto* e : f.dlg.findChildren<QLineEdit*>()) boxesDisabled &= !e->isEnabled();
    aboutDisabled = !f.dlg.findChild<QAction*>(QStringLiteral("IDM_ABOUTBOX"))->isEnabled();
    // A second button and Enter come to nothing; Esc and the close box ask
    // whether to stop, and No keeps the work going.
    f.Button(kIdRestartExtension)->click();
    QTest::keyClick(&f.dlg, Qt::Key_Return);
    QTest::keyClick(&f.dlg, Qt::Key_Escape);
    f.dlg.close();
    stillOpen = f.dlg.isVisible();
  };
  ASSERT_TRUE(f.Press(kIdResetExtension));

  EXPECT_TRUE(running);
  EXPECT_TRUE(buttonsDisabled);
  EXPECT_TRUE(boxesDisabled);
  EXPECT_TRUE(aboutDisabled);
  EXPECT_TRUE(cancelOffered);
  EXPECT_TRUE(stillOpen);
  const QString closeQuestion = QStringLiteral("Moravel|") + QString::fromUtf16(common::kStopAndCloseQuestion);
  ASSERT_EQ(f.prompts.questions.size(), 3);
  EXPECT_EQ(f.prompts.questions[1], closeQuestion);
  EXPECT_EQ(f.prompts.questions[2], closeQuestion);
  EXPECT_EQ(f.prompts.Texts(), QStringList({"系统复位成功!"}));
  // The device handles the request after the link has hung up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return device.State().resets == 1; }, 5000));
  EXPECT_EQ(device.State().restarts, 0);
  // Afterwards the dialog takes input again.
  EXPECT_FALSE(f.dlg.IsWorkflowRunning());
  EXPECT_TRUE(f.Button(kIdRestartExtension)->isEnabled());
  EXPECT_TRUE(f.Box(kIdIpBox)->isEnabled());
  EXPECT_FALSE(f.CancelButton()->isVisible());
  EXPECT_TRUE(f.dlg.isVisible());
}

// A device that answers only after 20 s keeps the exchange waiting; these
// tests end it sooner.
void NeverAnswers(devsim::DeviceSimulatorOptions& options) { options.replyDelayMs = 20000; }

// The dialog at a fresh loopback address whose device never answers, its
// work folder holding a test.xml.
struct StuckWorkflow {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  const std::string address = test_support::LoopbackAddress();
  Device device{address, scratch.Make("device"), NeverAnswers};
  Fixture f{QString::fromStdString(address)};

  // Starts the button's workflow and serves the UI thread until its
  // exchange is under way.
  void Start(int buttonId) {
    scratch.Write("work/test.xml", "<config/>");
    ASSERT_NO_FATAL_FAILURE(f.ChooseFolder(scratch.Root() / "work"));
    QSignalSpy started(&f.dlg, &CMoravelDlg::workflowStarted);
    f.Button(buttonId)->click();
    ASSERT_EQ(started.count(), 1);
    // The link gives up on a silent device after about half a second.
    QTest::qWait(100);
    ASSERT_TRUE(f.dlg.IsWorkflowRunning());
  }
};

TEST(DialogWorkflow, CancelEndsAStuckTransferWithoutAMessage) {
  const struct {
    const char* name;
    int button;
  } cases[] = {
      {"download", kIdDownloadHostConfig},
      {"version", kIdReadVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StuckWorkflow stuck;
    Fixture& f = stuck.f;
    ASSERT_NO_FATAL_FAILURE(stuck.Start(c.button));
    ASSERT_TRUE(f.CancelButton()->isVisible());
    ASSERT_TRUE(f.CancelButton()->isEnabled());

    QSignalSpy finished(&f.dlg, &CMoravelDlg::workflowFinished);
    QElapsedTimer clock;
    clock.start();
    f.CancelButton()->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(2000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(f.prompts.messages.empty()) << f.prompts.Texts().join(u'/').toStdString();
    EXPECT_FALSE(f.CancelButton()->isVisible());
    EXPECT_TRUE(f.Button(c.button)->isEnabled());
    EXPECT_TRUE(f.Box(kIdIpBox)->isEnabled());
    EXPECT_TRUE(f.dlg.isVisible());
    EXPECT_FALSE(std::filesystem::exists(stuck.scratch.Root() / "work" / "test_from_dev.xml"));
  }
}

// After 取消 the failure of the ended exchange stays unsaid, but the state
// the device was left in is said, like any other message.
TEST(DialogWorkflow, AfterCancelOnlyTheDevicesStateIsShown) {
  StuckWorkflow stuck;
  Fixture& f = stuck.f;
  ASSERT_NO_FATAL_FAILURE(stuck.Start(kIdReadVersion));
  QSignalSpy finished(&f.dlg, &CMoravelDlg::workflowFinished);
  f.CancelButton()->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(2000));
  // What the workflow of the cancelled run reports, in its order.
  f.dlg.ShowMessage(u"软件升级失败!", MessageKind::kFailure);
  f.dlg.ShowMessage(u"已取消：设备已收到完整文件", MessageKind::kCancelState);
  EXPECT_EQ(f.prompts.Texts(), QStringList({"已取消：设备已收到完整文件"}));
}

// A job starts with control 1007 and the bar cleared (the last transfer's
// "Process:100%" stood for seconds into the next job), and its result box
// carries the information icon for a success, the warning for a failure.
TEST(DialogWorkflow, ANewJobStartsWithoutTheLastProgressAndResultsCarryTheirIcon) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  const std::string address = test_support::LoopbackAddress();
  const std::string nobody = test_support::LoopbackAddress();
  Device device(address, scratch.Make("device"));
  scratch.Write("work/update.rar", Bytes(0x24000 + 10));
  Fixture f(QString::fromStdString(address));
  f.ChooseFolder(scratch.Root() / "work");
  ASSERT_TRUE(f.Press(kIdUpgradeExtensionPackage));
  ASSERT_EQ(f.ProgressText()->text(), QStringLiteral("Process:100%"));

  QString progressAtQuestion = QStringLiteral("unasked");
  bool barAtQuestion = true;
  f.prompts.answers = {true};
  f.prompts.whileAsking = [&] {
    progressAtQuestion = f.ProgressText()->text();
    barAtQuestion = f.Bar()->isVisibleTo(&f.dlg);
  };
  ASSERT_TRUE(f.Press(kIdResetExtension));
  EXPECT_EQ(progressAtQuestion, QString());
  EXPECT_FALSE(barAtQuestion);

  f.Box(kIdIpBox)->setText(QString::fromStdString(nobody));
  ASSERT_TRUE(f.Press(kIdRestartExtension));
  f.Box(kIdIpBox)->setText(QStringLiteral("192.168.8"));
  ASSERT_TRUE(f.Press(kIdRestartExtension));

  const struct {
    QString text;
    MessageIcon icon;
  } expected[] = {
      {"软件升级已启动，请等待终端完成升级!", MessageIcon::kInformation},
      {"系统复位成功!", MessageIcon::kInformation},
      {"连接终端失败!", MessageIcon::kWarning},
      {"IP地址格式不正确：192.168.8（四段 0–255 的十进制数，不带前导零）", MessageIcon::kWarning},
  };
  ASSERT_EQ(f.prompts.messages.size(), std::size(expected)) << f.prompts.Texts().join(u'/').toStdString();
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(f.prompts.messages[i].text, expected[i].text);
    EXPECT_EQ(f.prompts.messages[i].icon, expected[i].icon) << i;
    EXPECT_EQ(f.prompts.messages[i].title, QStringLiteral("Moravel"));
  }
}

TEST(DialogWorkflow, ClosingWhileAWorkflowRunsAsksFirst) {
  enum class Close { kEscape, kCloseBox };
  const struct {
    const char* name;
    Close how;
  } cases[] = {{"Esc", Close::kEscape}, {"close box", Close::kCloseBox}};
  const QString closeQuestion = QStringLiteral("Moravel|") + QString::fromUtf16(common::kStopAndCloseQuestion);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StuckWorkflow stuck;
    Fixture& f = stuck.f;
    auto closeNow = [&] {
      if (c.how == Close::kEscape) QTest::keyClick(&f.dlg, Qt::Key_Escape);
      else f.dlg.close();
    };
    ASSERT_NO_FATAL_FAILURE(stuck.Start(kIdReadVersion));

    // No: the work goes on and the window stays.
    f.prompts.answers = {false};
    closeNow();
    EXPECT_EQ(f.prompts.questions, QStringList({closeQuestion}));
    EXPECT_TRUE(f.dlg.IsWorkflowRunning());
    EXPECT_TRUE(f.dlg.isVisible());

    // Yes: the exchange is cancelled and the window closes once the worker
    // has ended, not before.
    QSignalSpy finished(&f.dlg, &CMoravelDlg::workflowFinished);
    bool visibleAtFinish = false;
    QObject::connect(&f.dlg, &CMoravelDlg::workflowFinished, &f.dlg,
                     [&] { visibleAtFinish = f.dlg.isVisible(); });
    f.prompts.answers = {true};
    closeNow();
    EXPECT_EQ(f.prompts.questions.size(), 2);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(2000));
    EXPECT_TRUE(visibleAtFinish);
    EXPECT_FALSE(f.dlg.IsWorkflowRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.dlg.isVisible(); }, 2000));
    EXPECT_TRUE(f.prompts.messages.empty()) << f.prompts.Texts().join(u'/').toStdString();
  }
}

// Settings of earlier tests (a folder chosen there) do not decide where a
// window of this test starts.
void ForgetChosenFolder() {
  QSettings(QStringLiteral("Moravel"), QStringLiteral("Moravel")).remove(QStringLiteral("workingFolder"));
}

QString FolderLine(const CMoravelDlg& dlg) {
  const auto* line = dlg.findChild<QLabel*>(QStringLiteral("workingFolderLine"));
  return line && line->isVisibleTo(&dlg) ? line->text() : QStringLiteral("(no line)");
}

// Started in a site's folder, the window works there and says so: the
// upload takes that folder's test.xml, not the program folder's.
TEST(DialogWorkflow, WindowStartsInTheFolderItWasStartedInAndShowsIt) {
  ForgetChosenFolder();
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Device device("127.0.8.7", scratch.Make("device"));
  scratch.Write("test.xml", "<TABRIX>site</TABRIX>");
  Fixture f(QStringLiteral("127.0.8.7"));
  const QString here = QDir::toNativeSeparators(QDir::currentPath());
  EXPECT_EQ(QString::fromStdU16String(f.dlg.GetWorkflows().WorkingFolder()), here);
  EXPECT_EQ(FolderLine(f.dlg), QStringLiteral("工作目录：") + here);

  ASSERT_TRUE(f.Press(kIdUploadHostConfigUserDev));
  EXPECT_EQ(f.prompts.Texts(),
            QStringList({"发送成功!", "下载成功!", "更新成功，请手动重启设备!"}));
  EXPECT_EQ(scratch.Read("device/UserDev/test.xml"), "<TABRIX>site</TABRIX>");
  EXPECT_EQ(scratch.Read("test_from_dev.xml"), "<TABRIX>site</TABRIX>");
}

// A chosen folder is shown, the pickers open in it, and the next window
// starts there while it exists.
TEST(DialogWorkflow, ChosenFolderIsShownRememberedAndPickersOpenInIt) {
  ForgetChosenFolder();
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  const QString here = QDir::toNativeSeparators(QDir::currentPath());
  const QString site = QString::fromStdString(scratch.Make("site").string());
  {
    Fixture f(QStringLiteral("127.0.8.8"));
    f.ChooseFolder(site.toStdString());
    EXPECT_EQ(FolderLine(f.dlg), QStringLiteral("工作目录：") + site);
    // No connection is made: the picker is cancelled first.
    ASSERT_TRUE(f.Press(kIdReplaceLogo110x48));
    EXPECT_EQ(f.prompts.Texts(), QStringList({"PNG图片格式错误,请重新选择!"}));
    f.prompts.folder.clear();
    ASSERT_TRUE(f.Press(kIdChooseWorkFolder));
    EXPECT_EQ(f.prompts.pickerStarts, QStringList({here, site, site}));
  }
  {
    Fixture f(QStringLiteral("127.0.8.8"));
    EXPECT_EQ(QString::fromStdU16String(f.dlg.GetWorkflows().WorkingFolder()), site);
    EXPECT_EQ(FolderLine(f.dlg), QStringLiteral("工作目录：") + site);
  }
  // Its jobs left their record (moravel.db) in it.
  std::filesystem::remove_all(site.toStdString());
  Fixture gone(QStringLiteral("127.0.8.8"));
  EXPECT_EQ(QString::fromStdU16String(gone.dlg.GetWorkflows().WorkingFolder()), here);
}

TEST(DialogWorkflow, CancelledFolderChoiceIsReportedAndLeavesNoFolder) {
  ScratchFolder scratch{ScratchFolder::Enter::kYes};
  Fixture f(QStringLiteral("127.0.8.5"));
  f.prompts.folder = scratch.Root().u16string();
  ASSERT_TRUE(f.Press(kIdChooseWorkFolder));
  f.prompts.folder.clear();
  ASSERT_TRUE(f.Press(kIdChooseWorkFolder));
  EXPECT_EQ(f.prompts.Texts(),
            QStringList({QStringLiteral("选择的目录为 ") + QString::fromStdU16String(scratch.Root().u16string()),
                         QStringLiteral("无效的目录，请重新选择")}));
  EXPECT_TRUE(f.dlg.GetWorkflows().WorkingFolder().empty());
  EXPECT_EQ(FolderLine(f.dlg), QStringLiteral("工作目录：（未选择）"));
}

}  // namespace
}  // namespace moravel
