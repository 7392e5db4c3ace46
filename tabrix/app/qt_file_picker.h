// The file picker of the Qt program: the desktop's open and save dialogs.
// Safe to call from a long work's worker thread (the dialog is shown on the
// user-interface thread meanwhile).
#pragma once

#include <QPointer>
#include <QWidget>

#include "tabrix/spreadsheet/file_picker.h"

namespace tabrix {

class QtFilePicker : public FilePicker {
 public:
  explicit QtFilePicker(QWidget* owner) : m_owner(owner) {}

  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override;
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override;

 private:
  QPointer<QWidget> m_owner;
};

}  // namespace tabrix
