#include "common/qt/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace common {
namespace {

// The standard buttons of Qt's own boxes read in Chinese once installed.
TEST(QtTranslationsTest, StandardButtonsSpeakChinese) {
  ASSERT_TRUE(InstallChineseQtTranslations(*qApp)) << "qt6-translations-l10n missing";
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  const QString text = box.button(QDialogButtonBox::Cancel)->text();
  EXPECT_NE(text, QStringLiteral("&Cancel"));
  EXPECT_TRUE(text.contains(QStringLiteral("取消"))) << text.toStdString();
}

}  // namespace
}  // namespace common
