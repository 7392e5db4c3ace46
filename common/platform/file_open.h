// Opening a file by its std::filesystem::path as a C stream. fopen takes a
// narrow name, which on Windows is read in the system's ANSI code page and
// loses a name such as D:\项目\设备表.xlsx; this goes through the wide API
// there (_wfopen) and is plain fopen on POSIX. Close with std::fclose.
#pragma once

#include <cstdio>
#include <filesystem>

namespace common {

// The mode as fopen takes it ("rb", "wb", ...). nullptr when it fails, with
// errno set as fopen sets it.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace common
