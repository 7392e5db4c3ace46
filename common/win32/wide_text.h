// Text and paths between our UTF-16 (std::u16string, the cores' text) and
// the wide Win32 API. On Windows wchar_t is UTF-16 as well, so a wide string
// is the same code units; UTF-8 goes through the one codec
// (common::ToUtf8/FromUtf8) and paths through the one path conversion
// (common::PathFromUtf8/Utf8FromPath), never a second one.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace common::win32 {

std::wstring Wide(std::u16string_view text);
std::u16string FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view text);

std::filesystem::path PathFromText(std::u16string_view text);
std::u16string TextFromPath(const std::filesystem::path& path);

// A window's or control's whole text (no length limit).
std::u16string TextOf(HWND window);
void SetText(HWND window, std::u16string_view text);

}  // namespace common::win32
