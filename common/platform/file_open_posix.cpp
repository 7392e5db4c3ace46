/*
 * Names and UTF-8 texts pass through byte for byte, with no check that a text is valid UTF-8.
 */
#include "common/platform/file_open.h"

namespace common {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

}  // namespace common
