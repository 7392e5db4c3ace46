/*
 * Makes a folder under the temporary path by trying random numeric suffixes until CreateDirectoryW
 * succeeds. Creation itself is the test for a free name, so no separate existence check can go
 * stale.
 */
#include "common/platform/temporary_folder.h"

#include <windows.h>

#include <random>

#include "common/platform/windows_text.h"

namespace common {

bool CreateTemporaryFolder(std::string_view prefix, std::filesystem::path& folder, std::string& reason) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    reason = windows::SystemErrorText(::GetLastError());
    return false;
  }
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::wstring stem = std::wstring(base) + windows::WideFromUtf8(prefix);
  // Starting with this value lets the loop begin; a different error ends it at once, and after 100
  // taken names this one is reported.
  DWORD error = ERROR_ALREADY_EXISTS;
  // A name another process took meanwhile is skipped, as mkdtemp does.
  for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::wstring candidate = stem + std::to_wstring(random() % 1000000000);
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      folder = std::filesystem::path(candidate);
      return true;
    }
    error = ::GetLastError();
  }
  reason = windows::SystemErrorText(error);
  return false;
}

}  // namespace common
