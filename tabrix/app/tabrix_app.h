// CTabrixApp, the one application object: sets up Qt, runs the main dialog
// modally and ends the program when the dialog ends, whatever its result.
// Nothing is saved and nothing asks first.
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
