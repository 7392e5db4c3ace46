/*
 * Builds the paths of the local files by joining strings; apart from ExecutableFolder, which asks
 * the system, nothing here touches the disk or checks that a file exists.
 */
#include "moravel/app/workflows/local_paths.h"

#include <system_error>
#include <filesystem>

#include "moravel/link/utf8_text.h"

namespace moravel {

std::u16string ExecutableFolder() {
  std::error_code error;
  // The error_code form reports a failed read through error instead of throwing.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return {};
  std::u16string folder = FromUtf8(exe.parent_path().string());
  if (folder.empty() || folder.back() != u'/') folder.push_back(u'/');
  return folder;
}

std::u16string ProgramFolderRulePath(const std::u16string& workingFolder,
                                     const std::u16string& programFolder,
                                     const std::u16string& name) {
  if (!workingFolder.empty()) return workingFolder + u"/" + name;
  return programFolder + name;
}

std::u16string CurrentDirectoryRulePath(const std::u16string& workingFolder,
                                        const std::u16string& name) {
  if (!workingFolder.empty()) return workingFolder + u"/" + name;
  return name;
}

std::u16string RootRulePath(const std::u16string& workingFolder, const std::u16string& name) {
  if (workingFolder.empty()) return u"/" + name;
  // Both "/data" and "/data/" with "test.xml" give "/data/test.xml"; the other two rules always
  // add a slash.
  if (workingFolder.back() == u'/') return workingFolder + name;
  return workingFolder + u"/" + name;
}

}  // namespace moravel
