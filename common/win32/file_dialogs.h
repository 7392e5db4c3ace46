// Windows' common dialogs: file open, file save (comdlg32) and the folder
// picker (the shell's). Paths come back as UTF-16 text, whole.
// UI thread only; each call blocks until the user answers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace common::win32 {

struct FileFilter {
  std::u16string description;            // "Microsoft Excel Files(*.xls *.xlsx)"
  std::vector<std::u16string> patterns;  // u"*.xls", u"*.xlsx"
};

struct FileDialogOptions {
  std::u16string title;
  std::vector<FileFilter> filters;
  std::u16string initialName;
  std::u16string initialFolder;  // empty: the system's choice
  bool confirmOverwrite = false;  // save dialog: ask before replacing a file
  // Always: no default extension (a name typed without one is used as typed),
  // no read-only check box, and the process's current folder left as it was.
};

// The filter string comdlg32 takes: description NUL patterns(;) NUL ... NUL.
std::wstring FilterString(const std::vector<FileFilter>& filters);

// true with the chosen full path; false when the user cancelled.
bool PickOpenFile(HWND owner, const FileDialogOptions& options, std::u16string& path);
bool PickSaveFile(HWND owner, const FileDialogOptions& options, std::u16string& path);
bool PickFolder(HWND owner, const std::u16string& title, const std::u16string& initialFolder,
                std::u16string& path);

}  // namespace common::win32
