#!/usr/bin/env bash
# The built program in a real X window: the splash goes by a click, then the
# main window shows with its designed client size and colours.
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
trap xvfb_stop EXIT
xvfb_start
APP_LOG=$(mktemp)

start_program_to_main_window "$exe" || { cat "$APP_LOG"; exit 1; }
main=$MAIN_WINDOW
size=$(xwininfo -id "$main" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
shot=$(mktemp --suffix=.png)
sleep 0.3 # let the first paint land
screenshot_window "$main" "$shot"

failures=0
check() { # name x y expected
  local got
  got=$(pixel_rgb "$shot" "$2" "$3")
  if [ "$got" = "$4" ]; then
    echo "PASS $1 at ($2,$3) = $got"
  else
    echo "FAIL $1 at ($2,$3): expected $4, got $got"
    failures=$((failures + 1))
  fi
}
[ "$size" = "971x533" ] && echo "PASS client size $size" || { echo "FAIL client size $size"; failures=$((failures + 1)); }
check "window grey" 20 20 "128,128,128"
check "keypad key C0" 478 138 "0,192,192"
check "new-question button" 101 421 "255,192,128"
check "digit box n1" 310 140 "255,255,255"
check "display qno" 716 236 "192,192,192"
check "clear key" 478 340 "0,192,192"
rm -f "$shot" "$APP_LOG"
echo "$((7 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
