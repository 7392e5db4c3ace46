// Moravel's application icon (icon 128), drawn by scripts/make-moravel-icon
// and compiled in as Qt resources.
#pragma once

#include <QIcon>

namespace moravel {

QIcon MoravelIcon();

}  // namespace moravel
