/*
 * Builds the main dialog from its template and the about dialog from its class, then compares the
 * resulting widgets with what the template and the fixed texts promise. Expected rectangles are
 * computed from the font the built dialog really has, so the checks do not depend on one machine's
 * font sizes.
 */
#include "tabrix/app/dialog_builder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "tabrix/app/about_dlg.h"
#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

// The conversion itself is checked, case by case, in common_dialog_test.
TEST(DialogUnitsTest, BaseUnitsFollowTheDialogFont) {
  const QFont font = DialogFont(kMainDialogTemplate);
  const common::DialogBaseUnits units = BaseUnitsOf(font);
  EXPECT_GT(units.x, 3);
  EXPECT_EQ(units.y, QFontMetrics(font).height());
}

// Every control of the template exists under its id, with its caption and the
// rectangle its dialog units give.
TEST(DialogBuilderTest, MainTemplateControlsFoundByIdWithCaptionAndPlace) {
  QDialog dialog;
  BuildDialog(dialog, kMainDialogTemplate, QIcon());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tabrix v2.3"));
  // Measured after BuildDialog, because base units taken from another font would give other pixel
  // rectangles.
  const common::DialogBaseUnits units = BaseUnitsOf(dialog.font());
  EXPECT_EQ(dialog.size(), common::DialogUnitsToQRect(units, {0, 0, 516, 380}).size());
  for (const common::DialogControl& control : kMainDialogTemplate.controls) {
    SCOPED_TRACE(control.id);
    QWidget* widget = FindControl<QWidget>(dialog, control.id);
    // Stops the test at a missing control, as the lines below dereference the pointer.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(),
              common::DialogUnitsToQRect(units, control.rect, common::DialogRounding::kSizes));
    // Captions are compared here for push buttons only; a QCheckBox is not a QPushButton, so the
    // check box text gets its own check after the loop.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), ToQ(control.caption));
      EXPECT_FALSE(button->isDefault());
    }
  }
  EXPECT_EQ(FindControl<QCheckBox>(dialog, kIdNameChain)->text(),
            QStringLiteral("设备名称是否逐级叠加"));
  EXPECT_NE(FindControl<QTableView>(dialog, kIdGrid), nullptr);
  EXPECT_EQ(FindControl<QLineEdit>(dialog, kIdCellEditor)->alignment(), Qt::AlignCenter);
}

TEST(AboutDlgTest, ShowsVersionLineAndClosesWithOk) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Tabrix"));
  QStringList texts;
  for (QLabel* label : about.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  // Matches a whole label text, and the 2 before the dot is the full-width character, so an ASCII
  // 2 would fail.
  EXPECT_TRUE(texts.contains(QStringLiteral("Tabrix ２.0 版")));
  auto* ok = FindControl<QPushButton>(about, kIdOk);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  EXPECT_TRUE(ok->isDefault());
  // Shown first, since a dialog that was never visible would pass the last check without closing.
  about.show();
  ok->click();
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}

TEST(AboutDlgTest, ApplicationIconHasItsThreeSizes) {
  const QIcon icon = ApplicationIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

}  // namespace
}  // namespace tabrix
