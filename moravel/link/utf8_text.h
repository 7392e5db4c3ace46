// Moravel's names for the one UTF-8 codec (common/platform/utf8_text.h), used
// at its edges: file names handed to the file system, log lines and text
// printed on the console. The cores keep std::u16string throughout.
#pragma once

#include "common/platform/utf8_text.h"

namespace moravel {

using common::FromUtf8;
using common::FromUtf8Strict;
using common::ToUtf8;

}  // namespace moravel
