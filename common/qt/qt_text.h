// The one place where our text meets Qt's: UTF-16 (std::u16string, as the
// cores keep it) to QString and back, and file names both ways.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/platform/file_open.h"

namespace common {

inline QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQ(const QString& text) { return text.toStdU16String(); }

// Through the one path conversion, so a Chinese file name survives on
// Windows too.
inline std::filesystem::path PathFromQ(const QString& path) {
  return PathFromUtf8(path.toStdString());
}

inline QString PathToQ(const std::filesystem::path& path) {
  return QString::fromStdString(Utf8FromPath(path));
}

}  // namespace common
