#include "moravel/presenter/working_folder.h"

namespace moravel {

std::string StartWorkingFolder(const std::optional<std::string>& remembered,
                               const std::string& startedIn,
                               const std::function<bool(const std::string&)>& isFolder) {
  if (remembered && !remembered->empty() && isFolder(*remembered)) return *remembered;
  return startedIn;
}

}  // namespace moravel
