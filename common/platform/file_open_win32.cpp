#include "common/platform/file_open.h"

#include <string>

#include "common/platform/windows_text.h"

namespace common {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  // Modes are ASCII, so widening them byte by byte is exact.
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wideMode.c_str());
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(windows::WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return windows::Utf8FromWide(path.wstring());
}

}  // namespace common
