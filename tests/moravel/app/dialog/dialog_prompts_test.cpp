// The production prompts: the boxes and pickers a technician actually gets,
// checked while they are up and then answered the way a person would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "moravel/app/dialog/qt_prompts.h"
#include "tests/moravel/app/dialog/dialog_recording_prompts.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

// Runs `answer` on the next modal window that comes up.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
  // Call this before the prompt: the prompt blocks in its own event loop, and that loop fires the
  // timer. The lambda holds a copy of answer because this function has returned by then. Locals
  // that answer captures by reference stay alive, since the test is still waiting inside the
  // prompt.
  QTimer::singleShot(0, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    answer(modal);
  });
}

TEST(QtPrompts, MessageIsAWarningBoxWithOneOkButtonOwnedByTheDialog) {
  QWidget owner;
  QtPrompts prompts(&owner);
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool owned = false;
  // The values are copied out while the box is up and compared after ShowMessage has returned.
  WhenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    owned = box->parentWidget() == &owner;
    // The click ends the box's event loop; without it ShowMessage would not return.
    box->button(QMessageBox::Ok)->click();
  });
  prompts.ShowMessage(u"更新成功，请稍候！\n设备会在1分钟内完成处理，自动重启!", u"Moravel",
                      MessageIcon::kWarning);
  EXPECT_EQ(title, QStringLiteral("Moravel"));
  EXPECT_EQ(text, QStringLiteral("更新成功，请稍候！\n设备会在1分钟内完成处理，自动重启!"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(buttons, 1);
  EXPECT_TRUE(owned);
}

TEST(QtPrompts, ResetQuestionHasNoIconAndEscapeAnswersNo) {
  QWidget owner;
  QtPrompts prompts(&owner);
  // Starts as Warning so that the NoIcon expected below can only have been read from the box.
  QMessageBox::Icon icon = QMessageBox::Warning;
  QString title;
  WhenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    icon = box->icon();
    title = box->windowTitle();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_FALSE(prompts.AskYesNo(u"确定要复位吗?", u"系统复位"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(title, QStringLiteral("系统复位"));

  // A second round answers Yes, which shows that the result follows the button pressed and is not
  // a fixed false.
  WhenModalOpens([](QWidget* modal) {
    qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(prompts.AskYesNo(u"确定要复位吗?", u"系统复位"));
}

TEST(QtPrompts, PngPickerOffersThePngEntryAndReturnsATypedNameThatDoesNotExist) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  QWidget owner;
  QtPrompts prompts(&owner);
  QStringList filters;
  // Nothing creates this file, so the picker has to hand back a name without requiring that it
  // exists.
  const QString typed = QString::fromStdString((scratch.Root() / "missing.png").string());
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    dialog->selectFile(typed);
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // the Open button
  });
  EXPECT_EQ(prompts.PickPngFile(u""), typed.toStdU16String());
  EXPECT_EQ(filters, QStringList({"PNG Files (*.png)"}));

  // Cancelling comes back as an empty string, the same value the recording prompts use for a
  // cancelled picker.
  WhenModalOpens([](QWidget* modal) { qobject_cast<QFileDialog*>(modal)->reject(); });
  EXPECT_TRUE(prompts.PickPngFile(u"").empty());
}

TEST(QtPrompts, FolderBrowserCarriesItsTitleAndCancelGivesNoFolder) {
  QWidget owner;
  QtPrompts prompts(&owner);
  QString title;
  WhenModalOpens([&](QWidget* modal) {
    title = modal->windowTitle();
    // The cast goes only to QDialog, as rejecting needs nothing specific to a file dialog.
    qobject_cast<QDialog*>(modal)->reject();
  });
  EXPECT_TRUE(prompts.PickFolder(u"请选择需要的目录：", u"").empty());
  EXPECT_EQ(title, QStringLiteral("请选择需要的目录："));
}

// A short message made a box so narrow that the window system cut its
// title to "…". The title bar holds the title, the window's icon and the
// close button (Windows draws it 46 px wide); the box leaves room for all.
TEST(QtPrompts, AShortMessageLeavesRoomForTheWholeTitle) {
  // 16 px for the icon, 46 for the close button and three gaps of 8, which makes 86 px on top of
  // the title's width.
  constexpr int kIconAndCloseButton = 16 + 46 + 3 * 8;
  const struct {
    std::u16string title, text;
  } cases[] = {
      {u"Moravel", u"设置成功!"},
      {u"Moravel", u"发送失败"},
      {u"批量操作", u"报告未保存: x"},
      {u"系统复位", u"确定要复位吗?"},
  };
  QWidget owner;
  QtPrompts prompts(&owner);
  for (const auto& c : cases) {
    const QString title = QString::fromStdU16String(c.title);
    int width = 0, needed = 0;
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      width = box->width();
      // The title is measured in the box's font and in the title bar font, and the wider result
      // counts, so the box has to be wide enough for either.
      needed = std::max(QFontMetrics(box->font()).horizontalAdvance(title),
                        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title)) +
               kIconAndCloseButton;
      box->button(QMessageBox::Ok)->click();
    });
    prompts.ShowMessage(c.text, c.title, MessageIcon::kInformation);
    EXPECT_GE(width, needed) << title.toStdString();
  }
}

// Both pickers open in the working folder they are given.
TEST(QtPrompts, PickersOpenInTheWorkingFolder) {
  // Built without Enter::kYes, unlike the scratch folder of the PNG picker test: the pickers get
  // the site folder only through their argument.
  test_support::ScratchFolder scratch;
  const std::filesystem::path site = scratch.Make("site");
  QWidget owner;
  QtPrompts prompts(&owner);
  QString opened;
  // Notes the folder the picker opened in and cancels it. Both calls below ignore the returned
  // path, since only the starting place matters here.
  const auto cancelNoting = [&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Both sides go through canonicalPath(), which resolves symbolic links, so a temporary folder
    // reached through a link still compares equal.
    opened = QDir(dialog->directory()).canonicalPath();
    dialog->reject();
  };
  const QString expected = QDir(QString::fromStdString(site.string())).canonicalPath();
  WhenModalOpens(cancelNoting);
  prompts.PickFolder(u"请选择需要的目录：", site.u16string());
  EXPECT_EQ(opened, expected);
  // Cleared so that the second picker cannot pass on the folder noted for the first.
  opened.clear();
  WhenModalOpens(cancelNoting);
  prompts.PickPngFile(site.u16string());
  EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace moravel
