// The folder Tabrix's file pickers open in: the one the user last picked a
// file in (kept per user by the window), else the working folder. A folder
// that has gone since (an unplugged stick, a removed site folder) is passed
// over rather than leaving the picker somewhere arbitrary.
#pragma once

#include <functional>
#include <string>

#include "tabrix/spreadsheet/file_picker.h"

namespace tabrix {

class PickerFolder {
 public:
  // `stored`: the folder as the window kept it (UTF-8; empty: none yet).
  explicit PickerFolder(std::string stored = {}) : m_last(std::move(stored)) {}

  // The last folder used if it is still a folder, else `workingFolder`.
  std::string StartFolder(const std::string& workingFolder) const;
  // The same, with the process's current directory as the working folder.
  std::string StartFolder() const;
  // The folder of `chosenFile` (UTF-8, absolute or relative to the working
  // folder) becomes the last folder used.
  void Used(const std::string& chosenFile);
  const std::string& Last() const { return m_last; }

 private:
  std::string m_last;
};

// Puts every request's start folder in and remembers where the user picked;
// `changed` is told the new folder (to store it). The wrapped picker and the
// folder must outlive this object. Called on whatever thread `picker` may be
// called on; `folder` is not shared with another thread meanwhile.
class FolderRememberingPicker : public FilePicker {
 public:
  FolderRememberingPicker(FilePicker& picker, PickerFolder& folder,
                          std::function<void(const std::string&)> changed = {})
      : m_picker(picker), m_folder(folder), m_changed(std::move(changed)) {}

  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override;
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override;

 private:
  FileDialogRequest WithFolder(const FileDialogRequest& request) const;
  void Chosen(const std::u16string& path);

  FilePicker& m_picker;
  PickerFolder& m_folder;
  std::function<void(const std::string&)> m_changed;
};

}  // namespace tabrix
