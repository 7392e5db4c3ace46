#include "moravel/app/dialog/moravel_app.h"

#include <QApplication>

#include "common/qt/qt_translations.h"
#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/moravel_icon.h"
#include "moravel/app/dialog/moravel_version.h"

namespace moravel {

CMoravelApp theApp;

int CMoravelApp::Run(int argc, char** argv) {
  QApplication app(argc, argv);
  // The name every message box carries in its title.
  QApplication::setApplicationName(QString::fromUtf16(kAppTitle));
  QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                          .arg(kProductVersion[0])
                                          .arg(kProductVersion[1])
                                          .arg(kProductVersion[2])
                                          .arg(kProductVersion[3]));
  QApplication::setWindowIcon(MoravelIcon());
  common::InstallChineseQtTranslations(app);
  InitInstance();
  return 0;
}

bool CMoravelApp::InitInstance() {
  CMoravelDlg dlg;
  dlg.exec();  // Enter, Esc or the close box end it; the result is not looked at
  return false;
}

}  // namespace moravel
