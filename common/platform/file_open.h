// File names between our UTF-8 texts and the system. On POSIX a name is its
// bytes. On Windows names are UTF-16, and both fopen and std::filesystem's
// narrow conversions (libstdc++ on mingw reads a std::string byte by byte)
// lose a name such as D:\项目\设备表.xlsx; these go through the wide API.
// Build a path from a UTF-8 text with PathFromUtf8, never path(std::string).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// The mode as fopen takes it ("rb", "wb", ...). nullptr when it fails, with
// errno set as fopen sets it.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// A path from a UTF-8 text (a command-line argument, a table cell), and back
// to UTF-8 for messages.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace common
