// Tabrix's window code reaches the one QString conversion of both programs
// (common/qt/qt_text.h) through this header.
#pragma once

#include "common/qt/qt_text.h"

namespace tabrix {

using common::FromQ;
using common::ToQ;

using common::PathFromQ;
using common::PathToQ;

}  // namespace tabrix
