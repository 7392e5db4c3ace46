// tabrix.exe: Tabrix's window on Windows.
#include <windows.h>
#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "common/platform/console.h"
#include "common/platform/process.h"
#include "tabrix/presenter/working_folder.h"
#include "tabrix/win32/tabrix_window.h"

namespace {

// Documents\Tabrix: where the program works when it was started where it
// cannot write (the Start menu starts it in Program Files).
std::filesystem::path UserFolder() {
  PWSTR documents = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)))
    folder = std::filesystem::path(documents) / L"Tabrix";
  CoTaskMemFree(documents);
  return folder;
}

}  // namespace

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
  std::error_code ec;
  const std::filesystem::path work = tabrix::ChooseWorkingFolder(
      std::filesystem::current_path(ec), services.programFolder, UserFolder(), tabrix::FolderTakesFiles,
      [](const std::filesystem::path& folder) {
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        return std::filesystem::is_directory(folder, made);
      });
  if (!work.empty()) std::filesystem::current_path(work, ec);
  tabrix::win32::TabrixWindow window(std::move(services));
  if (!window.Create(showCommand)) return 1;
  return tabrix::win32::TabrixWindow::RunMessageLoop();
}
