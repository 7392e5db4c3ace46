// Tabrix's window code reaches the one QString conversion of both programs
// (common/qt/qt_text.h) through this header.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/qt/qt_text.h"

namespace tabrix {

using common::FromQ;
using common::ToQ;

// The names the window code used before; kept while that code moves into
// the presenters, so work on it in parallel still builds. New code: ToQ, FromQ.
inline QString ToQString(std::u16string_view text) { return common::ToQ(text); }
inline std::u16string FromQString(const QString& text) { return common::FromQ(text); }

// File names through UTF-16 both ways: a narrow std::string on the way would
// lose a name such as D:\项目\设备表.xlsx on Windows.
inline QString QtPath(const std::filesystem::path& path) {
  const std::u16string text = path.u16string();
  return ToQString(text);
}

inline std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(FromQString(text)); }

}  // namespace tabrix
