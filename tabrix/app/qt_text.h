// The one place where Tabrix's UTF-16 text meets QString.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace tabrix {

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

// File names through UTF-16 both ways: a narrow std::string on the way would
// lose a name such as D:\项目\设备表.xlsx on Windows.
inline QString QtPath(const std::filesystem::path& path) {
  const std::u16string text = path.u16string();
  return ToQString(text);
}

inline std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(FromQString(text)); }

}  // namespace tabrix
