/*
 * Converts between UTF-16, UTF-8, paths and window text. Wide and FromWide copy the code units one
 * for one; the rest go through these two, the shared UTF-8 codec or the path conversion, and a
 * path passes through UTF-8 in either direction.
 */
#include "common/win32/wide_text.h"

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API is UTF-16");

namespace common::win32 {

std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::u16string FromWide(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

std::wstring WideFromUtf8(std::string_view utf8) { return Wide(common::FromUtf8(utf8)); }

std::string Utf8FromWide(std::wstring_view text) { return common::ToUtf8(FromWide(text)); }

std::filesystem::path PathFromText(std::u16string_view text) {
  return common::PathFromUtf8(common::ToUtf8(text));
}

std::u16string TextFromPath(const std::filesystem::path& path) {
  return common::FromUtf8(common::Utf8FromPath(path));
}

std::u16string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One unit more than the length, for the NUL that GetWindowTextW writes: five units of text need
  // a buffer of six. The resize below drops the NUL, and a failed read gives empty text.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return FromWide(text);
}

void SetText(HWND window, std::u16string_view text) {
  SetWindowTextW(window, Wide(text).c_str());
}

}  // namespace common::win32
