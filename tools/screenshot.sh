#!/usr/bin/env bash
# Takes the README's screenshot: the built program in a private Xvfb, splash
# clicked away, main window captured.  Usage: tools/screenshot.sh [build-dir] [out.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
out=${2:-$top/docs/screenshot.png}
source "$top/tests/system/xvfb-lib.sh"
trap xvfb_stop EXIT
xvfb_start
start_program_to_main_window "$build/src/column-arithmetic-quiz"
main=$MAIN_WINDOW
sleep 0.5
screenshot_window "$main" "$out"
echo "wrote $out"
