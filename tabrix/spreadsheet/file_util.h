// File-system helpers of the spreadsheet exchange: a private temporary folder
// that removes itself, and the write-beside-then-rename step that keeps a good
// file from ever being replaced by a half-written one.
#pragma once

#include <string>

namespace tabrix {

// A fresh folder under the system's temporary directory (mode 0700), removed
// with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Create(std::string& error);
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Creates an empty, uniquely named file in target's folder and gives its path.
bool CreateFileBeside(const std::string& target, std::string& tempPath, std::string& error);
// Gives tempPath the usual permissions (0666 less the umask) and renames it
// onto target; on failure tempPath is removed and target left as it was.
bool CommitFile(const std::string& tempPath, const std::string& target, std::string& error);

// The file name part of a path, for messages.
std::string FileNameOf(const std::string& path);
// ".xlsx" for "a/b.XLSX"; lower case, empty when none.
std::string ExtensionOf(const std::string& path);

}  // namespace tabrix
