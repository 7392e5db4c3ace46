#include "tabrix/app/tabrix_app.h"

#include "tabrix/app/about_dlg.h"
#include "tabrix/app/tabrix_dlg.h"

namespace tabrix {

CTabrixApp::CTabrixApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tabrix"));
  setWindowIcon(ApplicationIcon());
}

int CTabrixApp::InitInstance() {
  TabrixServices services;
  services.programFolder = applicationDirPath().toStdString();
  CTabrixDlg dialog(std::move(services));
  dialog.exec();
  return 0;
}

}  // namespace tabrix
