// The help command: which document it opens and the desktop's "open" handler
// it opens it with (an interface, so tests record instead of launching a viewer).
#pragma once

#include <filesystem>

namespace tabrix {

// help.CHM in the working folder when present (the help of the Windows
// installations), else the user guide help.html in the working folder, else
// the help.html installed beside the program. Empty when there is none.
std::filesystem::path FindHelpFile(const std::filesystem::path& workFolder,
                                   const std::filesystem::path& programFolder);

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Hands the file to the desktop's "open" handler; nothing is reported back.
  virtual void OpenFile(const std::filesystem::path& file) = 0;
};

}  // namespace tabrix
