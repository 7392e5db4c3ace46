#include "common/platform/console.h"
#include "common/platform/process.h"
#include "tabrix/app/tabrix_app.h"

int main(int argc, char** argv) {
  // Ending the window by SIGINT or SIGTERM during an .xls conversion ends
  // LibreOffice too and removes its temporary folder.
  common::AddSignalCleanup(common::EndChildrenNow);
  common::InstallInterruptHandler(/*endAt=*/1);
  tabrix::CTabrixApp app(argc, argv);
  return app.InitInstance();
}
