/*
 * Picks the folder to work in from two candidates and words the result for display. The choice
 * leaves the write test and the folder creation to its callbacks; FolderTakesFiles is a write test
 * that tries the disk itself.
 */
#include "tabrix/presenter/working_folder.h"

#include <cstdio>
#include <system_error>

#include "common/platform/file_open.h"
#include "common/platform/process.h"
#include "common/platform/utf8_text.h"

namespace tabrix {
namespace {

// The file system is asked first, so a link and its target count as one folder. If it cannot tell,
// as when a path does not exist, the normalised absolute spellings decide.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::absolute(a, ec).lexically_normal() ==
         std::filesystem::absolute(b, ec).lexically_normal();
}

}  // namespace

std::filesystem::path ChooseWorkingFolder(const std::filesystem::path& startedIn,
                                          const std::filesystem::path& programFolder,
                                          const std::filesystem::path& userFolder,
                                          const std::function<bool(const std::filesystem::path&)>& writable,
                                          const std::function<bool(const std::filesystem::path&)>& make) {
  // The write test comes last, so the program's own folder is never probed. An empty programFolder
  // rules nothing out.
  if (!startedIn.empty() && !(!programFolder.empty() && SameFolder(startedIn, programFolder)) &&
      writable(startedIn))
    return startedIn;
  if (!userFolder.empty() && make(userFolder)) return userFolder;
  return {};
}

bool FolderTakesFiles(const std::filesystem::path& folder) {
  // The process id keeps two running instances from probing with the same file name.
  const std::filesystem::path probe =
      folder / (".tabrix-probe-" + std::to_string(common::CurrentProcessId()));
  std::FILE* file = common::OpenFile(probe, "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

std::u16string WorkingFolderText(const std::filesystem::path& folder) {
  return u"工作目录：" + common::FromUtf8(common::Utf8FromPath(folder));
}

}  // namespace tabrix
