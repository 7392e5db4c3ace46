#!/usr/bin/env bash
# Moravel's main dialog, about box and batch window -> docs/moravel-main.png,
# docs/moravel-about.png, docs/moravel-batch.png.
# Offscreen, so no display is needed; the CJK glyphs come from fonts-wqy-microhei.
set -euo pipefail
top=$1
mkdir -p "$top/docs"
QT_QPA_PLATFORM=offscreen "$top/build/bin/moravel-screenshot" \
  "$top/docs/moravel-main.png" "$top/docs/moravel-about.png" "$top/docs/moravel-batch.png"
echo "docs/moravel-main.png docs/moravel-about.png docs/moravel-batch.png"
