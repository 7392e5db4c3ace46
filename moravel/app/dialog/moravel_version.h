// Moravel's version data, as the Windows build carries it in its version
// resource; the Qt build reports the numeric product version as the
// application version.
#pragma once

namespace moravel {

inline constexpr char16_t kVersionFileDescription[] = u"Moravel 应用程序";
inline constexpr char16_t kVersionProductName[] = u"Moravel 应用程序";
inline constexpr char16_t kVersionInternalName[] = u"Moravel";
inline constexpr char16_t kVersionOriginalFilename[] = u"Moravel.exe";
inline constexpr char16_t kVersionText[] = u"1, 7, 0, 2";
inline constexpr int kProductVersion[4] = {1, 7, 0, 2};
inline constexpr int kFileVersion[4] = {1, 0, 0, 1};

// String 101: the about entry of the system menu.
inline constexpr char16_t kAboutEntryText[] = u"关于 Moravel(&A)...";

}  // namespace moravel
