// main() of the dialog tests: one QApplication for every test, offscreen
// unless the caller chose a platform (ctest discovery runs without a display).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "moravel/app/workflows/dialog_interface.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(moravel::kAppTitle));
  return RUN_ALL_TESTS();
}
