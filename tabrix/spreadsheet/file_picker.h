// The seam between the spreadsheet commands and the file dialogs: the Qt
// window shows the system's open/save dialogs, tests answer from a script.
// Calls come from the user-interface thread and block until the user answers.
#pragma once

#include <string>
#include <vector>

namespace tabrix {

struct FileDialogFilter {
  std::u16string description;  // "Microsoft Excel Files(*.xls *.xlsx)"
  std::vector<std::u16string> patterns;  // u"*.xls", u"*.xlsx"
};

struct FileDialogRequest {
  std::u16string title;
  std::vector<FileDialogFilter> filters;
  std::u16string initialName;  // empty: no initial file name
  std::u16string initialFolder;  // where the dialog opens; empty: the working folder
  bool confirmOverwrite = false;  // save dialog: ask before replacing a file
  // Always: no default extension (a name typed without one is used as typed)
  // and no read-only check box.
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // true with the chosen full path; false when the user cancelled.
  virtual bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) = 0;
  virtual bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) = 0;
};

}  // namespace tabrix
