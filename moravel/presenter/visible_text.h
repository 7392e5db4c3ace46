// Text from a device or a file, made safe to show on one line: a version
// text or a list cell can hold anything, and printed as it is a line break
// in it forges a result line of its own and an escape sequence drives the
// terminal. Every control character is shown as an escape instead: `\n`,
// `\r`, `\t` by name, any other as `\xHH` (C0, DEL, C1), and the Unicode
// line and paragraph separators as `\u2028` / `\u2029`. Backslashes stay as
// they are: Windows paths in messages must read as paths.
//
// The command line prints through it; a window's cells show the same.
#pragma once

#include <string>
#include <string_view>

namespace moravel {

std::u16string VisibleText(std::u16string_view text);

}  // namespace moravel
