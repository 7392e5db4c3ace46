// The reply-wait field: in the main dialog's menu and in the batch window,
// remembered per user, and what the exchanges of each window then wait.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "moravel/app/dialog/batch_table_model.h"
#include "moravel/app/dialog/batch_window.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/devsim/device_simulator.h"
#include "moravel/presenter/reply_wait.h"
#include "tests/moravel/app/dialog/dialog_recording_prompts.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

// The per-user settings of this test live in its scratch folder.
class ReplyWaitFieldTest : public ::testing::Test {
 protected:
  ReplyWaitFieldTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(scratch.Make("settings").string()));
  }
  static QVariant Stored() {
    return QSettings(QStringLiteral("Moravel"), QStringLiteral("Moravel"))
        .value(QLatin1String(kReplyWaitSettingsKey));
  }
  static void Store(const QVariant& value) {
    QSettings(QStringLiteral("Moravel"), QStringLiteral("Moravel"))
        .setValue(QLatin1String(kReplyWaitSettingsKey), value);
  }

  test_support::ScratchFolder scratch;
};

TEST_F(ReplyWaitFieldTest, MainDialogMenuFieldIsRememberedAndUsed) {
  Store(2500);
  {
    test::RecordingPrompts prompts;
    CMoravelDlg dialog(&prompts);
    ASSERT_NE(dialog.ReplyWaitBox(), nullptr);
    EXPECT_EQ(dialog.ReplyWaitBox()->value(), 2500);
    EXPECT_EQ(dialog.GetWorkflows().Limits().replyTimeoutMs, 2500);
    dialog.ReplyWaitBox()->setValue(4000);
    EXPECT_EQ(dialog.GetWorkflows().Limits().replyTimeoutMs, 4000);
    dialog.ReplyWaitBox()->setValue(0);
    EXPECT_EQ(dialog.GetWorkflows().Limits().replyTimeoutMs, 0) << "the operations' own waits";
    EXPECT_EQ(dialog.ReplyWaitBox()->text(), QStringLiteral("默认"));
    dialog.ReplyWaitBox()->setValue(6000);
  }
  EXPECT_EQ(Stored().toInt(), 6000);
  Store(QStringLiteral("garbage"));
  test::RecordingPrompts prompts;
  CMoravelDlg dialog(&prompts);
  EXPECT_EQ(dialog.ReplyWaitBox()->value(), 0);
}

// A device answering after 1.2 s: 回复超时 with the defaults, its version
// once the batch window's field waits longer.
TEST_F(ReplyWaitFieldTest, BatchWindowFieldLetsASlowDeviceAnswer) {
  const std::string address = test_support::LoopbackAddress();
  devsim::DeviceSimulatorOptions options;
  options.listenAddress = address;
  options.root = scratch.Make("device");
  options.replyDelayMs = 1200;
  options.version = u"V5 slow";
  options.log = [](const std::string&) {};
  devsim::DeviceSimulator device(options);
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;

  Store(0);
  BatchWindow window;
  // Its batches are recorded in the working folder's inventory: the scratch one.
  window.SetFolders(scratch.Root().u16string(), u"");
  window.show();
  window.findChild<QLineEdit*>(QStringLiteral("listEdit"))->setText(QString::fromStdString(address));
  ASSERT_TRUE(window.SelectJob("version"));
  auto run = [&] {
    QSignalSpy finished(&window, &BatchWindow::batchFinished);
    window.findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    return finished.count() > 0 || finished.wait(30000);
  };
  ASSERT_TRUE(run());
  EXPECT_EQ(window.Model().index(0, BatchTableModel::kMessage).data().toString(),
            QStringLiteral("回复超时"));
  ASSERT_NE(window.ReplyWaitBox(), nullptr);
  window.ReplyWaitBox()->setValue(5000);
  EXPECT_EQ(Stored().toInt(), 5000);
  ASSERT_TRUE(run());
  EXPECT_EQ(window.Model().index(0, BatchTableModel::kMessage).data().toString(),
            QStringLiteral("V5 slow"));
}

}  // namespace
}  // namespace moravel
