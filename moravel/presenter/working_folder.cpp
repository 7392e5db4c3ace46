/*
 * Chooses the folder to start with and words the line that shows it.
 */
#include "moravel/presenter/working_folder.h"

namespace moravel {

std::string StartWorkingFolder(const std::optional<std::string>& remembered,
                               const std::string& startedIn,
                               const std::function<bool(const std::string&)>& isFolder) {
  // The order of the tests keeps isFolder from being asked about an empty path; startedIn is
  // returned untested.
  if (remembered && !remembered->empty() && isFolder(*remembered)) return *remembered;
  return startedIn;
}

std::u16string WorkingFolderCaption(std::u16string_view folder) {
  std::u16string caption = u"工作目录：";
  caption += folder.empty() ? std::u16string_view(u"（未选择）") : folder;
  return caption;
}

}  // namespace moravel
