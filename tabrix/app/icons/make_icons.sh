#!/usr/bin/env bash
# Redraws the application icon PNGs next to this script (after a `make build`).
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
cmake --build "$top/build" --target tabrix_draw_icons >/dev/null
QT_QPA_PLATFORM=offscreen "$top/build/bin/tabrix_draw_icons" "$top/tabrix/app/icons"
