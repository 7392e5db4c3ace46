// Windows only: the conversions between our UTF-8 texts and the UTF-16 of
// the wide Windows API, and the system's message for an error code. Used by
// the *_win32.cpp files of the platform seams; nothing else includes it.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace common::windows {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
// FormatMessageW's text for a GetLastError or WSAGetLastError code, in the
// system's language, as UTF-8, with the code appended: "Access is denied. (5)".
std::string SystemErrorText(unsigned long error);

}  // namespace common::windows

#endif
