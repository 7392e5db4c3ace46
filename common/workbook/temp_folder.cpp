/*
 * Creates the folder on request and deletes it with its contents on destruction.
 */
#include "common/workbook/temp_folder.h"

#include <filesystem>

#include "common/platform/file_open.h"
#include "common/platform/temporary_folder.h"

namespace workbook {

TempFolder::~TempFolder() {
  if (m_path.empty()) return;
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(common::PathFromUtf8(m_path), ec);
}

bool TempFolder::Create(std::string& error) {
  std::filesystem::path folder;
  std::string reason;
  if (!common::CreateTemporaryFolder("tabrix-sheet-", folder, reason)) {
    error = "cannot create a temporary folder: " + reason;
    return false;
  }
  // Set only on success, so after a failed first Create the destructor removes nothing.
  m_path = common::Utf8FromPath(folder);
  return true;
}

}  // namespace workbook
