/*
 * Collects seven compiled-in PNG sizes, 16 to 256 pixels, into one icon for Qt to choose from.
 */
#include "moravel/app/dialog/moravel_icon.h"

namespace moravel {

QIcon MoravelIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/moravel/icons/moravel_%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace moravel
