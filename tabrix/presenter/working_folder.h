// Which folder Tabrix works in: test.xml, tabrix.txt, the autosaves and the
// templates live there. The folder the program was started in, when it can
// be written to and is not the program's own folder (a program started from
// the Start menu starts in Program Files, which users cannot write); else the
// user's own folder (Documents\Tabrix), made on first use. The window shows
// the answer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tabrix {

// `writable` asks whether a folder takes new files (tests pass their own);
// `make` creates the user's folder and says whether it is there now. Empty
// when neither folder can be used.
std::filesystem::path ChooseWorkingFolder(const std::filesystem::path& startedIn,
                                          const std::filesystem::path& programFolder,
                                          const std::filesystem::path& userFolder,
                                          const std::function<bool(const std::filesystem::path&)>& writable,
                                          const std::function<bool(const std::filesystem::path&)>& make);

// Whether a file can be made in `folder` (one is made and removed).
bool FolderTakesFiles(const std::filesystem::path& folder);

// The status line's words for it.
std::u16string WorkingFolderText(const std::filesystem::path& folder);

}  // namespace tabrix
