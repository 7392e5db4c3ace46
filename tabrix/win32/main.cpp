// tabrix.exe: Tabrix's window on Windows.
#include <windows.h>
#include <commctrl.h>

#include "common/platform/console.h"
#include "common/platform/process.h"
#include "tabrix/win32/tabrix_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // Ending the program during an .xls conversion ends LibreOffice too and
  // removes its temporary folder.
  common::AddSignalCleanup(common::EndChildrenNow);
  tabrix::win32::WindowServices services;
  wchar_t program[32768] = {};
  GetModuleFileNameW(nullptr, program, 32768);
  services.programFolder = std::filesystem::path(program).parent_path();
  services.quitWhenClosed = true;
  tabrix::win32::TabrixWindow window(std::move(services));
  if (!window.Create(showCommand)) return 1;
  return tabrix::win32::TabrixWindow::RunMessageLoop();
}
