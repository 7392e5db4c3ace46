// Tabrix's names for the one UTF-8 codec (common/platform/utf8_text.h): the
// cores keep text as UTF-16 (std::u16string); files and consoles speak UTF-8.
#pragma once

#include <string>

#include "common/platform/utf8_text.h"

namespace tabrix {

using common::FromUtf8;
using common::ToUtf8;

// ASCII decimal text of a number, as UTF-16.
std::u16string DecimalText(long long value);

}  // namespace tabrix
