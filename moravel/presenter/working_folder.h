// Which folder Moravel's local files come from when nothing was chosen in
// this run: the folder the user chose last time (remembered per user), as
// long as it still is a folder, else the folder the program was started in.
// A technician who works in one site's folder never gets another site's
// test.xml unseen; the window shows the answer at all times.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace moravel {

// Paths are UTF-8. `isFolder` asks the file system (tests pass their own).
std::string StartWorkingFolder(const std::optional<std::string>& remembered,
                               const std::string& startedIn,
                               const std::function<bool(const std::string&)>& isFolder);

// The line under the IP box: "工作目录：" and the folder, or "（未选择）"
// when there is none (the path rules' fallbacks then apply).
std::u16string WorkingFolderCaption(std::u16string_view folder);

}  // namespace moravel
