#!/usr/bin/env bash
# Tabrix's main dialog holding the sample table, and its about box, rendered
# on Qt's offscreen platform into docs/. $1: the repository's top folder.
set -euo pipefail
top=$1
mkdir -p "$top/docs"
QT_QPA_PLATFORM=offscreen "$top/build/bin/tabrix-screenshot" "$top/samples/devices.xlsx" \
  "$top/docs/tabrix-main.png" "$top/docs/tabrix-about.png"
echo "docs/tabrix-main.png docs/tabrix-about.png"
