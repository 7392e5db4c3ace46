// Tabrix's window code reaches the one QString conversion of both programs
// (common/qt/qt_text.h) through this header.
#pragma once

#include "common/qt/qt_text.h"

namespace tabrix {

using common::FromQ;
using common::ToQ;

// The names the window code used before; kept while that code moves into
// the presenters, so work on it in parallel still builds. New code: ToQ, FromQ.
inline QString ToQString(std::u16string_view text) { return common::ToQ(text); }
inline std::u16string FromQString(const QString& text) { return common::FromQ(text); }

}  // namespace tabrix
