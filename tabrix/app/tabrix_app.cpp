#include "tabrix/app/tabrix_app.h"

#include <QTimer>

#include "common/qt/qt_translations.h"
#include "tabrix/app/about_dlg.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"

namespace tabrix {

CTabrixApp::CTabrixApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tabrix"));
  setWindowIcon(ApplicationIcon());
  common::InstallChineseQtTranslations(*this);
}

int CTabrixApp::InitInstance() {
  TabrixServices services;
  services.programFolder = PathFromQ(applicationDirPath());
  CTabrixDlg dialog(std::move(services));
  // Once the window shows: what a crash left behind is offered back.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.OfferRecovery(); });
  dialog.exec();
  return 0;
}

}  // namespace tabrix
