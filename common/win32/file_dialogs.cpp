/*
 * Runs the system's file and folder dialogs and hands back the chosen path as UTF-16. Open and
 * save share Pick, which fills one OPENFILENAMEW from the options; PickFolder uses the shell's
 * folder browser and starts COM around it. The dialog structures hold bare pointers into local
 * strings, so those strings must live until the call returns.
 */
#include "common/win32/file_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include "common/win32/wide_text.h"

namespace common::win32 {
namespace {

// Long enough for a path of the wide API's own limit.
constexpr DWORD kPathBuffer = 32768;

bool Pick(HWND owner, const FileDialogOptions& options, std::u16string& path, bool save) {
  const std::wstring filter = FilterString(options.filters);
  const std::wstring title = Wide(options.title);
  const std::wstring folder = Wide(options.initialFolder);
  std::wstring buffer = Wide(options.initialName);
  // The dialog reads the initial name from this buffer and writes the answer over it, so the name
  // comes first and NULs fill the rest.
  buffer.resize(kPathBuffer, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = kPathBuffer;
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  if (save) {
    if (options.confirmOverwrite) dialog.Flags |= OFN_OVERWRITEPROMPT;
  } else {
    dialog.Flags |= OFN_FILEMUSTEXIST;
  }
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  // Cancelling and a dialog error both end here, with `path` untouched.
  if (!chosen) return false;
  // Through c_str(), so the text ends at the first NUL and not after all 32768 units.
  path = FromWide(buffer.c_str());
  return !path.empty();
}

int CALLBACK FolderCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  // TRUE marks `data` as a path string and not an item id list.
  if (message == BFFM_INITIALIZED && data != 0) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

std::wstring FilterString(const std::vector<FileFilter>& filters) {
  std::wstring out;
  for (const FileFilter& filter : filters) {
    out += Wide(filter.description);
    out.push_back(L'\0');
    for (std::size_t i = 0; i < filter.patterns.size(); ++i) {
      if (i > 0) out.push_back(L';');
      out += Wide(filter.patterns[i]);
    }
    out.push_back(L'\0');
  }
  // Ends the list: "Text" with *.txt and *.csv gives Text NUL *.txt;*.csv NUL NUL. No filters give
  // an empty string, which Pick passes as null.
  if (!out.empty()) out.push_back(L'\0');
  return out;
}

bool PickOpenFile(HWND owner, const FileDialogOptions& options, std::u16string& path) {
  return Pick(owner, options, path, false);
}

bool PickSaveFile(HWND owner, const FileDialogOptions& options, std::u16string& path) {
  return Pick(owner, options, path, true);
}

bool PickFolder(HWND owner, const std::u16string& title, const std::u16string& initialFolder,
                std::u16string& path) {
  // The new-style folder dialog needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring caption = Wide(title);
  const std::wstring start = Wide(initialFolder);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = caption.c_str();
  // The edit box takes a folder typed or pasted whole (a site folder
  // copied from Explorer's address bar).
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = FolderCallback;
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  bool chosen = false;
  if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
    std::wstring buffer(kPathBuffer, L'\0');
    if (SHGetPathFromIDListEx(list, buffer.data(), kPathBuffer, GPFIDL_DEFAULT)) {
      path = FromWide(buffer.c_str());
      chosen = !path.empty();
    }
    // The shell allocated the list and leaves freeing it to us, whether or not it gave a path.
    CoTaskMemFree(list);
  }
  // Balances only a successful start, which includes S_FALSE for a thread that already had COM.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

}  // namespace common::win32
