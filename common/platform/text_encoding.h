// Conversion of text to the legacy 8-bit code pages some outputs must use:
// the engine's Chinese diagnostic lines are GBK (code page 936), as the
// Windows program printed them.
//
// One implementation file per platform: text_encoding_posix.cpp (iconv);
// a Windows build adds one over WideCharToMultiByte(936) and changes no
// caller. Stateless and safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace common {

// `utf8` in the GBK code page. False, leaving `gbk` untouched, when the text
// is not valid UTF-8 or holds a character GBK lacks, or the platform cannot
// convert at all.
bool Utf8ToGbk(std::string_view utf8, std::string* gbk);

}  // namespace common
