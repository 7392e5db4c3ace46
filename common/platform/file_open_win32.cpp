#include "common/platform/file_open.h"

#include <string>

namespace common {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  // Modes are ASCII, so widening them byte by byte is exact.
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace common
