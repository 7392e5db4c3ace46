/*
 * Asks ShellExecuteW to open a path; its result means success only when above 32.
 */
#include "common/win32/shell_open.h"

#include <shellapi.h>

namespace common::win32 {

bool ShellOpen(HWND owner, const std::filesystem::path& file) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace common::win32
