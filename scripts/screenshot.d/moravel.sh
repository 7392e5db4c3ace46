#!/usr/bin/env bash
# Moravel's main dialog and about box -> docs/moravel-main.png, docs/moravel-about.png.
# Offscreen, so no display is needed; the CJK glyphs come from fonts-wqy-microhei.
set -euo pipefail
top=$1
mkdir -p "$top/docs"
QT_QPA_PLATFORM=offscreen "$top/build/bin/moravel-screenshot" \
  "$top/docs/moravel-main.png" "$top/docs/moravel-about.png"
echo "docs/moravel-main.png docs/moravel-about.png"
