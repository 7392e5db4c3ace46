// moravel.exe: the main dialog on Windows.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "moravel/win32/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  // The pickers are shell dialogs, which want COM on the thread that shows them.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = 1;
  {
    moravel::win32::MainWindow window(instance);
    if (window.Create(show)) code = window.Run();
  }
  CoUninitialize();
  return code;
}
