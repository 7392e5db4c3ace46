#!/usr/bin/env bash
# Tabrix's main window holding the sample table, its about box, and the window
# with the problems panel listing a few slips at the size a 1366x768 screen at
# 125 % scaling leaves (1093x580 logical pixels under the task bar), rendered
# on Qt's offscreen platform into docs/, and the address plan of the sample
# estate (samples/estate.csv, a few hundred devices): tabrix-cli generate and
# plan, then the 地址规划图 window's own PNG export and a picture of the window.
# $1: the repository's top folder.
set -euo pipefail
top=$1
mkdir -p "$top/docs"
QT_QPA_PLATFORM=offscreen "$top/build/bin/tabrix-screenshot" "$top/samples/devices.xlsx" \
  "$top/docs/tabrix-main.png" "$top/docs/tabrix-about.png"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1.25 "$top/build/bin/tabrix-screenshot" \
  "$top/samples/devices.xlsx" "$scratch/main.png" "$scratch/about.png" \
  "$top/docs/tabrix-problems.png" 1093x580
(
  cd "$scratch"
  "$top/build/bin/tabrix-cli" generate "$top/samples/estate.csv" >/dev/null
  "$top/build/bin/tabrix-cli" plan --svg estate-plan.svg >/dev/null
  QT_QPA_PLATFORM=offscreen "$top/build/bin/tabrix-screenshot" --plan \
    "$top/docs/tabrix-plan-estate.png" "$top/docs/tabrix-plan.png" >/dev/null
)
echo "docs/tabrix-main.png docs/tabrix-about.png docs/tabrix-problems.png docs/tabrix-plan.png" \
  "docs/tabrix-plan-estate.png"
