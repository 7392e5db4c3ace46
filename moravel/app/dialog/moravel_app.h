// CMoravelApp: Moravel's application object. One static instance lives for
// the whole process (theApp); Run makes the Qt application, and InitInstance
// shows the main dialog modally and ends the program when it closes.
#pragma once

namespace moravel {

class CMoravelApp {
 public:
  CMoravelApp() = default;
  virtual ~CMoravelApp() = default;
  CMoravelApp(const CMoravelApp&) = delete;
  CMoravelApp& operator=(const CMoravelApp&) = delete;

  // The program's whole life; returns the exit status.
  int Run(int argc, char** argv);

  // Runs the main dialog to its end; false: the program ends afterwards.
  virtual bool InitInstance();
};

extern CMoravelApp theApp;

}  // namespace moravel
