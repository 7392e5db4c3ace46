// The one message box of both programs, checked while it is up and then
// answered the way a person would.
#include "common/qt/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace common {
namespace {

// Runs `answer` on the box that comes up next.
void WhenBoxOpens(std::function<void(QMessageBox&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    answer(*box);
  });
}

TEST(MessageBoxTest, EveryIconHasItsQtSign) {
  const struct {
    MessageIcon icon;
    QMessageBox::Icon expected;
  } cases[] = {
      {MessageIcon::kNone, QMessageBox::NoIcon},
      {MessageIcon::kInformation, QMessageBox::Information},
      {MessageIcon::kWarning, QMessageBox::Warning},
      {MessageIcon::kQuestion, QMessageBox::Question},
      {MessageIcon::kStop, QMessageBox::Critical},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtIcon(c.icon), c.expected) << static_cast<int>(c.icon);
}

// A file name or a cell that looks like markup shows as typed, and a box
// without owner is a window of its own.
TEST(MessageBoxTest, TextIsShownAsTypedAndTheBoxMayHaveNoOwner) {
  QString shown;
  Qt::TextFormat format = Qt::RichText;
  bool owned = true;
  WhenBoxOpens([&](QMessageBox& box) {
    shown = box.text();
    format = box.textFormat();
    owned = box.parentWidget() != nullptr;
    box.button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(nullptr, MessageIcon::kStop, u"打不开“<b>表</b>.xlsx”", u"错误提示！");
  EXPECT_EQ(shown, QStringLiteral("打不开“<b>表</b>.xlsx”"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_FALSE(owned);
}

TEST(MessageBoxTest, YesNoTakesTheDefaultAskedForAndEscapeIsNo) {
  QWidget owner;
  for (const DefaultAnswer answer : {DefaultAnswer::kYes, DefaultAnswer::kNo}) {
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    WhenBoxOpens([&](QMessageBox& box) {
      defaultButton = box.standardButton(box.defaultButton());
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskYesNo(&owner, MessageIcon::kQuestion, u"确定要复位吗?", u"系统复位", answer));
    EXPECT_EQ(defaultButton, answer == DefaultAnswer::kYes ? QMessageBox::Yes : QMessageBox::No);
  }
  WhenBoxOpens([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(AskYesNo(&owner, MessageIcon::kNone, u"确定要复位吗?", u"系统复位", DefaultAnswer::kNo));
}

// The caller's buttons in its order: the answer is the index of the one
// pressed; Esc and the close box give the escape index.
TEST(MessageBoxTest, OwnButtonsAnswerWithTheirIndex) {
  QWidget owner;
  const std::vector<std::u16string> buttons = {u"保存", u"不保存", u"取消"};
  QStringList captions;
  QString defaultCaption;
  WhenBoxOpens([&](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) captions << button->text();
    defaultCaption = box.defaultButton()->text();
    box.buttons()[1]->click();
  });
  EXPECT_EQ(AskWithButtons(&owner, u"表格已修改，是否保存？", u"Tabrix", buttons, 0, 2), 1);
  EXPECT_EQ(captions.size(), 3);
  for (const QString& caption : {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")})
    EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
  EXPECT_EQ(defaultCaption, QStringLiteral("保存"));

  WhenBoxOpens([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(AskWithButtons(&owner, u"表格已修改，是否保存？", u"Tabrix", buttons, 0, 2), 2);
  WhenBoxOpens([](QMessageBox& box) { box.close(); });
  EXPECT_EQ(AskWithButtons(&owner, u"表格已修改，是否保存？", u"Tabrix", buttons, 0, 2), 2);
}

}  // namespace
}  // namespace common
