// Hands a file to the shell's "open" verb (a .CHM to the help viewer, a
// .html to the browser, a folder to Explorer). Nothing is waited for.
#pragma once

#include <windows.h>

#include <filesystem>

namespace common::win32 {

// false when the shell found no way to open it.
bool ShellOpen(HWND owner, const std::filesystem::path& file);

}  // namespace common::win32
