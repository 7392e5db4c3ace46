#include "common/platform/user_account.h"

#include <windows.h>
#include <lmcons.h>

#include <string>

#include "common/platform/windows_text.h"

namespace common {

std::string UserDataFolder() {
  // Read as UTF-16: the narrow environment loses a user name outside the
  // system's code page.
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  std::wstring folder(buffer, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return windows::Utf8FromWide(folder);
}

std::string UserName() {
  wchar_t buffer[UNLEN + 1];
  DWORD length = UNLEN + 1;
  if (!::GetUserNameW(buffer, &length) || length == 0) return {};
  return windows::Utf8FromWide(std::wstring_view(buffer, length - 1));
}

}  // namespace common
