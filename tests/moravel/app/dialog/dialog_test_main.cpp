// main() of the dialog tests: one QApplication for every test, offscreen
// unless the caller chose a platform (ctest discovery runs without a display).
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

#include "moravel/app/workflows/dialog_interface.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(moravel::kAppTitle));
  // The dialog remembers its working folder per user: here in a folder of
  // this run's own, never in the tester's settings.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  return RUN_ALL_TESTS();
}
