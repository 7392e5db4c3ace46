// One text as a field of a tab-separated line, as the small line-oriented
// files of both programs keep them (Tabrix's autosave, Moravel's batch
// journal): "\\", TAB, CR and LF are written \\, \t, \r and \n, so a field
// never holds the separator or a line end. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string EscapeField(std::string_view text);
// False (and `out` unspecified) for a lone "\" at the end or an escape not
// listed above: the file is not one of ours, or it was damaged.
bool UnescapeField(std::string_view text, std::string& out);

}  // namespace common
