/*
 * Remembers the folder of the last chosen file and starts later file dialogs there.
 * FolderRememberingPicker wraps another picker: it fills in a start folder, forwards the request,
 * and records the path only when the inner picker reports a choice.
 */
#include "tabrix/presenter/picker_folder.h"

#include <filesystem>
#include <system_error>

#include "common/platform/file_open.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

std::string PickerFolder::StartFolder(const std::string& workingFolder) const {
  std::error_code error;
  // The folder may have vanished since it was remembered; the error_code overload then yields
  // false instead of throwing, and the working folder is used.
  if (!m_last.empty() && std::filesystem::is_directory(common::PathFromUtf8(m_last), error))
    return m_last;
  return workingFolder;
}

std::string PickerFolder::StartFolder() const {
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  return StartFolder(error ? std::string() : common::Utf8FromPath(working));
}

void PickerFolder::Used(const std::string& chosenFile) {
  if (chosenFile.empty()) return;
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::absolute(common::PathFromUtf8(chosenFile), error);
  if (error) return;
  // Normalising comes before taking the parent, so /data/x/../plan.xml gives /data and not
  // /data/x/.. as the folder.
  m_last = common::Utf8FromPath(file.lexically_normal().parent_path());
}

FileDialogRequest FolderRememberingPicker::WithFolder(const FileDialogRequest& request) const {
  FileDialogRequest started = request;
  // A folder set by the caller wins over the remembered one.
  if (started.initialFolder.empty()) started.initialFolder = FromUtf8(m_folder.StartFolder());
  return started;
}

void FolderRememberingPicker::Chosen(const std::u16string& path) {
  const std::string before = m_folder.Last();
  m_folder.Used(ToUtf8(path));
  // The callback may be unset, and it is called only when the folder differs, so repeated picks
  // from one folder do not notify again.
  if (m_changed && m_folder.Last() != before) m_changed(m_folder.Last());
}

bool FolderRememberingPicker::PickOpenFile(const FileDialogRequest& request, std::u16string& path) {
  if (!m_picker.PickOpenFile(WithFolder(request), path)) return false;
  Chosen(path);
  return true;
}

bool FolderRememberingPicker::PickSaveFile(const FileDialogRequest& request, std::u16string& path) {
  if (!m_picker.PickSaveFile(WithFolder(request), path)) return false;
  Chosen(path);
  return true;
}

}  // namespace tabrix
