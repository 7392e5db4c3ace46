// The main dialog and about box as the technician first sees them: texts,
// limits, focus order, keys that end the dialog, and the about entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <vector>

#include "moravel/app/dialog/about_dlg.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/qt_template_builder.h"
#include "tests/moravel/app/dialog/dialog_recording_prompts.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test::RecordingPrompts;

// Both helpers wrap FindControl, which takes the template's numeric id. Controls added in code
// have names instead of ids, so the tests fetch those with findChild.
QLineEdit* Edit(const QWidget& dlg, int id) { return FindControl<QLineEdit>(dlg, id); }
QPushButton* Button(const QWidget& dlg, int id) { return FindControl<QPushButton>(dlg, id); }

TEST(MoravelDialog, StartsWithThePresetTextsAndLimits) {
  RecordingPrompts prompts;
  CMoravelDlg dlg(&prompts);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("PC升级工具 V1.8 Bate 3"));
  EXPECT_EQ(Edit(dlg, kIdIpBox)->text(), QStringLiteral("192.168.8.8"));
  EXPECT_EQ(Edit(dlg, kIdDeviceNumberBox)->text(), QStringLiteral("1010101101"));
  EXPECT_EQ(Edit(dlg, kIdRingDurationBox)->text(), QStringLiteral("3"));
  EXPECT_TRUE(Edit(dlg, kIdVersionBox)->text().isEmpty());
  EXPECT_TRUE(Edit(dlg, kIdVersionBox)->isReadOnly());
  EXPECT_TRUE(FindControl<QLabel>(dlg, kIdProgressText)->text().isEmpty());
  // The dialog has not been shown yet, so isVisible() would be false for every child. isVisibleTo
  // asks whether the bar would appear once the dialog does.
  EXPECT_FALSE(dlg.findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisibleTo(&dlg));

  dlg.show();
  QLineEdit* ip = Edit(dlg, kIdIpBox);
  // The preset goes first, because typed characters join what is already in the box and would
  // count toward its limit.
  ip->clear();
  QTest::keyClicks(ip, QStringLiteral("192.168.100.1001"));  // 16 characters
  EXPECT_EQ(ip->text(), QStringLiteral("192.168.100.100"));

  QLineEdit* ring = Edit(dlg, kIdRingDurationBox);
  ring->clear();
  // Each key is judged alone: a, the minus sign and the space are refused, while the 2 typed after
  // them still gets in, so "1a-2 " ends as 12.
  QTest::keyClicks(ring, QStringLiteral("1a-2 "));
  EXPECT_EQ(ring->text(), QStringLiteral("12"));

  QLineEdit* number = Edit(dlg, kIdDeviceNumberBox);
  number->clear();
  QTest::keyClicks(number, QStringLiteral("1abcdefghi"));  // the workflow judges it, not the box
  EXPECT_EQ(number->text(), QStringLiteral("1abcdefghi"));
}

TEST(MoravelDialog, EveryButtonCarriesItsCaptionAndIsReachableById) {
  CMoravelDlg dlg;
  // Ids identify the buttons, not captions: 1012 and 1024 share the same text.
  const std::vector<std::pair<int, QString>> buttons = {
      {1001, "修改设备编号"}, {1006, "分机上传(test.xml)"}, {1008, "升级T36/Q2/Q4分机(image.dd)"},
      {1009, "分机复位"}, {1010, "分机重启"}, {1011, "主机重启"}, {1012, "主机上传(test.xml)"},
      {1013, "升级主机(update.rar)"}, {1014, "主机下载(test.xml)"}, {1015, "选择工作目录"},
      {1016, "升级V7分机(update.rar)"}, {1017, "读取版本号"}, {1020, "替换LOGO图片(110*48)"},
      {1021, "设置为有手柄版本"}, {1022, "设置为无手柄版本"}, {1023, "替换LOGO图片(110*90)"},
      {1024, "主机上传(test.xml)"}, {1028, "通话时为内置喇叭"}, {1029, "通话时为外置音响"},
      {1031, "呼入响铃时长(秒)"}};
  for (const auto& [id, caption] : buttons) {
    QPushButton* button = Button(dlg, id);
    // ASSERT stops the test here, since the next lines dereference the button.
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->text(), caption) << id;
    EXPECT_FALSE(button->isDefault()) << id;  // Enter outside a button must end the dialog
  }
  // Besides the template's buttons: the batch window's, in free space, and
  // 取消, which shows while a workflow runs.
  auto* batch = dlg.findChild<QPushButton*>(QStringLiteral("batchButton"));
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->text(), QStringLiteral("批量操作…"));
  EXPECT_FALSE(batch->isDefault());
  auto* cancel = dlg.findChild<QPushButton*>(QStringLiteral("cancelButton"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
  // A child of a dialog not yet shown is invisible but not hidden, so isHidden() proves that the
  // button itself was hidden.
  EXPECT_TRUE(cancel->isHidden());
  // The table has 20 entries, so 22 buttons are expected. A button added to the dialog without an
  // entry here fails this count.
  EXPECT_EQ(dlg.findChildren<QPushButton*>().size(), static_cast<qsizetype>(buttons.size()) + 2);
  QStringList groups;
  // findChildren returns the boxes in child order, so the comparison checks their order as well as
  // their titles.
  for (auto* box : dlg.findChildren<QGroupBox*>()) groups << box->title();
  EXPECT_EQ(groups, QStringList({"分机操作区", "主机操作区(1.0.17)", "主机操作区(v1.1.1)", "主机操作通用区"}));
}

TEST(MoravelDialog, TabMovesThroughTheControlsInTheDialogsOrder) {
  // The batch window's button comes after the template's controls.
  constexpr int kBatchButton = -1;
  CMoravelDlg dlg;
  dlg.show();
  const std::vector<int> expected = {1000, 1001, 1006, 1008, 1009, 1010, 1012, 1013,
                                     1014, 1011, 1016, 1002, 1015, 1017, 1018, 1020,
                                     1021, 1022, 1023, 1024, 1028, 1029, 1030, 1031,
                                     kBatchButton};
  std::vector<int> seen;
  // The focus chain is a ring through the window's widgets, including ones Tab skips, such as
  // labels. The walk starts at the IP box, keeps only widgets whose policy includes Qt::TabFocus,
  // and stops on coming back. Visibility is not consulted, so a hidden control that accepts Tab
  // would be listed too. The cap of 40 lies above the 25 expected entries and ends a walk that
  // collects too many.
  QWidget* w = Edit(dlg, kIdIpBox);
  do {
    if (w->focusPolicy() & Qt::TabFocus) {
      seen.push_back(w->objectName() == QStringLiteral("batchButton") ? kBatchButton
                                                                       : w->objectName().toInt());
    }
    w = w->nextInFocusChain();
  } while (w != Edit(dlg, kIdIpBox) && seen.size() < 40);
  EXPECT_EQ(seen, expected);
}

TEST(MoravelDialog, DialogUnitsFollowTheFontAndNeighboursNeverOverlap) {
  const common::DialogBaseUnits simSun{6, 12};  // 宋体 9 pt at 96 dpi
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height: 494 * 6 / 4 = 741, and 315 * 12 / 8 = 472.5, which rounds up to 473.
  EXPECT_EQ(DialogUnitsToQRect(simSun, {0, 0, 494, 315}).size(), QSize(741, 473));
  // Buttons 1009 and 1010 stand side by side at odd unit positions.
  const QRect left = DialogUnitsToQRect(simSun, {103, 90, 77, 23});
  const QRect right = DialogUnitsToQRect(simSun, {180, 90, 77, 23});
  // QRect::right() is the last pixel inside, hence the + 1. The shared edge is at unit 103 + 77 =
  // 180, or pixel 270, and the left button starts at 154.5, rounded to 155. Rounding the width of
  // 115.5 to 116 by itself would end the button at 271, one pixel into its neighbour; its width
  // has to come out as 115.
  EXPECT_EQ(left.right() + 1, right.left());
  EXPECT_EQ(left.topLeft(), QPoint(155, 135));
  // The dialog itself is sized from the font actually used.
  CMoravelDlg dlg;
  // The expected sizes are computed from the dialog's own font, so the checks hold on machines
  // without the font assumed above.
  const common::DialogBaseUnits units = BaseUnitsOf(dlg.font());
  EXPECT_EQ(dlg.size(), DialogUnitsToQRect(units, {0, 0, 494, 315}).size());
  EXPECT_EQ(FindControl<QWidget>(dlg, kIdProgressText)->geometry(),
            DialogUnitsToQRect(units, {359, 15, 115, 22}));
  // 取消, the batch button and the progress bar are added beside the
  // template's controls and cover none of them.
  for (const char* added : {"cancelButton", "batchButton", "progressBar"}) {
    const QRect area = dlg.findChild<QWidget*>(QString::fromLatin1(added))->geometry();
    // geometry() is relative to the parent, so only direct children of the dialog can be compared
    // with one another.
    for (auto* control : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Group boxes are frames around other controls and may be overlapped. The three added
      // widgets are skipped because each would intersect itself; they are therefore not compared
      // with each other.
      if (control->objectName() == QLatin1String("cancelButton") ||
          control->objectName() == QLatin1String("batchButton") ||
          control->objectName() == QLatin1String("progressBar") ||
          qobject_cast<QGroupBox*>(control)) {
        continue;
      }
      EXPECT_FALSE(area.intersects(control->geometry())) << added << " covers " << control->objectName().toStdString();
    }
  }
}

// One key press with the control that has the focus. Both parameterized suites below use it, the
// second for keys that must not end the dialog. The name becomes part of the test's name, so it
// must be unique within its suite and hold only letters, digits and underscores.
struct EndingKey {
  const char* name;
  int focusId;
  Qt::Key key;
};

// GoogleTest finds this overload through the namespace of EndingKey and prints the name instead of
// the struct's raw bytes.
void PrintTo(const EndingKey& key, std::ostream* out) { *out << key.name; }

class DialogEndingKeys : public testing::TestWithParam<EndingKey> {};

TEST_P(DialogEndingKeys, EndTheDialog) {
  RecordingPrompts prompts;
  CMoravelDlg dlg(&prompts);
  dlg.show();
  QWidget* focus = FindControl<QWidget>(dlg, GetParam().focusId);
  focus->setFocus();
  // A spy counts only signals emitted after it is built, so it has to exist before the key is
  // pressed.
  QSignalSpy finished(&dlg, &QDialog::finished);
  QTest::keyClick(focus, GetParam().key);
  // Exactly one: a key handled both by the box and by the dialog would finish it twice.
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(prompts.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogEndingKeys,
    testing::Values(EndingKey{"EscapeInIpBox", kIdIpBox, Qt::Key_Escape},
                    EndingKey{"EscapeInRingDurationBox", kIdRingDurationBox, Qt::Key_Escape}),
    [](const auto& info) { return std::string(info.param.name); });

class EnterInInputBox : public testing::TestWithParam<EndingKey> {};

TEST_P(EnterInInputBox, KeepsTheDialogAndWhatWasTyped) {
  RecordingPrompts prompts;
  CMoravelDlg dlg(&prompts);
  dlg.show();
  auto* box = FindControl<QLineEdit>(dlg, GetParam().focusId);
  box->setFocus();
  // The text differs from both boxes' presets, so a box that fell back to its preset would be
  // noticed.
  box->setText(QStringLiteral("10.0.0.7"));
  QSignalSpy finished(&dlg, &QDialog::finished);
  QTest::keyClick(box, GetParam().key);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(box->text(), QStringLiteral("10.0.0.7"));
  EXPECT_TRUE(prompts.messages.empty());
}

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both codes are
// covered.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnterInInputBox,
    testing::Values(EndingKey{"EnterInIpBox", kIdIpBox, Qt::Key_Return},
                    EndingKey{"KeypadEnterInDeviceNumberBox", kIdDeviceNumberBox, Qt::Key_Enter}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoravelDialog, EnterOutsideButtonsAndBoxesStillEndsTheDialog) {
  RecordingPrompts prompts;
  CMoravelDlg dlg(&prompts);
  dlg.show();
  // With the focus taken from the control that held it, the key goes to the dialog itself. This
  // relies on no button being the default, since a default button would be pressed instead.
  if (QWidget* focus = dlg.focusWidget()) focus->clearFocus();
  QSignalSpy finished(&dlg, &QDialog::finished);
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_EQ(finished.count(), 1);
}

TEST(MoravelDialog, EnterOnAFocusedButtonPressesItInsteadOfEndingTheDialog) {
  // The job's record lands in the working folder: this scratch one.
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  RecordingPrompts prompts;  // answers the reset question with No
  CMoravelDlg dlg(&prompts);
  // The recorder is needed to construct the dialog, so the pointer back can only be set
  // afterwards.
  prompts.dialog = &dlg;
  dlg.show();
  QPushButton* reset = Button(dlg, kIdResetExtension);
  reset->setFocus();
  QSignalSpy finishedRun(&dlg, &CMoravelDlg::workflowFinished);
  QTest::keyClick(reset, Qt::Key_Return);
  // The count is checked first because wait() only notices a later signal: a run that ended during
  // the key press would otherwise time out.
  ASSERT_TRUE(finishedRun.count() > 0 || finishedRun.wait(5000));
  EXPECT_EQ(prompts.questions, QStringList({"系统复位|确定要复位吗?"}));
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(dlg.isVisible());
}

TEST(MoravelDialog, AboutEntryOpensTheAboutBoxAndOkLeavesTheDialogAsItWas) {
  CMoravelDlg dlg;
  dlg.show();
  Edit(dlg, kIdIpBox)->setText(QStringLiteral("10.0.0.7"));
  auto* entry = dlg.findChild<QAction*>(QStringLiteral("IDM_ABOUTBOX"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), QStringLiteral("关于 Moravel(&A)..."));

  QString title, text;
  bool ownedByMain = false;
  int opened = 0;
  // Runs inside the about box's own event loop. It copies what the test needs, since the box is
  // gone once the call that opened it returns, and then presses OK to let that call return.
  auto closeAbout = [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (!about) return;
    ++opened;
    title = about->windowTitle();
    for (auto* label : about->findChildren<QLabel*>()) text += label->text();
    ownedByMain = about->parentWidget() == &dlg;
    QTest::mouseClick(FindControl<QPushButton>(*about, kIdOk), Qt::LeftButton);
  };
  // The timer must be set before trigger(), which does not return until the box is closed.
  QTimer::singleShot(0, closeAbout);
  entry->trigger();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(title, QStringLiteral("关于 Moravel"));
  // closeAbout appends to text, so this check has to come before the second opening adds the label
  // again.
  EXPECT_EQ(text, QStringLiteral("Moravel v1.7"));
  EXPECT_TRUE(ownedByMain);

  // The system command is matched with its low four bits cleared.
  QTimer::singleShot(0, closeAbout);
  dlg.OnSysCommand(kIdmAboutBox | 0x3);
  EXPECT_EQ(opened, 2);
  // No timer is pending for this call, as the one before it has already fired.
  dlg.OnSysCommand(0xF060);  // not ours: nothing opens
  EXPECT_EQ(opened, 2);

  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(Edit(dlg, kIdIpBox)->text(), QStringLiteral("10.0.0.7"));
}

}  // namespace
}  // namespace moravel
