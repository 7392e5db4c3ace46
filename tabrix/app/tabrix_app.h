// CTabrixApp, the one application object: sets up Qt (Qt's own dialogs in
// Chinese), runs the main dialog modally, offers back an autosave a crash
// left, and ends the program when the dialog ends, whatever its result. The
// dialog asks about unsaved changes before it ends.
#pragma once

#include <QApplication>

namespace tabrix {

class CTabrixApp : public QApplication {
  Q_OBJECT

 public:
  CTabrixApp(int& argc, char** argv);
  // Runs the dialog to its end; gives the process exit status.
  int InitInstance();
};

}  // namespace tabrix
