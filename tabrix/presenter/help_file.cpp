#include "tabrix/presenter/help_file.h"

#include <system_error>

namespace tabrix {

std::filesystem::path FindHelpFile(const std::filesystem::path& workFolder,
                                   const std::filesystem::path& programFolder) {
  // Copied from Windows media the help file may have lost its upper case.
  const std::filesystem::path candidates[] = {
      workFolder / "help.CHM", workFolder / "help.chm", workFolder / "help.html",
      programFolder / "help.html"};
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

}  // namespace tabrix
