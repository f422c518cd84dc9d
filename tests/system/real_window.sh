#!/usr/bin/env bash
# The built program in a real X window: the splash goes by a click, then the
# main window shows with its designed client size and colours.
#   real_window.sh PROGRAM [SCALE]
# With SCALE 2 the program runs as on a screen of twice the usual density
# (QT_SCALE_FACTOR=2): the whole window doubles and every control keeps its
# place, so the design's colours show at doubled positions.
set -euo pipefail
exe=$1
scale=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
trap xvfb_stop EXIT
if [ "$scale" -ne 1 ]; then
  export XVFB_SCREEN=2560x1600x24 # room for the doubled window
  export QT_SCALE_FACTOR=$scale QUIZ_SCALE=$scale
fi
xvfb_start
APP_LOG=$(mktemp)

start_program_to_main_window "$exe" || { cat "$APP_LOG"; exit 1; }
main=$MAIN_WINDOW
size=$(xwininfo -id "$main" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
shot=$(mktemp --suffix=.png)
sleep 0.3 # let the first paint land
screenshot_window "$main" "$shot"

passed=0 failures=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { # name x y expected, with x and y as on an ordinary screen
  local got x=$(($2 * scale + scale - 1)) y=$(($3 * scale + scale - 1))
  got=$(pixel_rgb "$shot" "$x" "$y")
  if [ "$got" = "$4" ]; then pass "$1 at ($x,$y) = $got"; else fail "$1 at ($x,$y): expected $4, got $got"; fi
}
# The window is laid out in whole pixels, 971 x 533, and Qt multiplies those:
# at scale 2 that is 1942 x 1066 (1067 would need the 8000 twips counted at 192 dpi).
expected="$((971 * scale))x$((533 * scale))"
[ "$size" = "$expected" ] && pass "client size $size" || fail "client size $size, expected $expected"
check "window grey" 20 20 "128,128,128"
check "keypad key C0" 478 138 "0,192,192"
check "new-question button" 101 421 "255,192,128"
check "digit box n1" 310 140 "255,255,255"
check "display qno" 716 236 "192,192,192"
check "clear key" 478 340 "0,192,192"
check "start button Comm1(0)" 668 128 "255,192,128"

# Sound is loaded with the first cue, not at start: a keypad key clicks.
maps_have() { grep -q "$1" "/proc/$APP_PID/maps"; }
if maps_have libQt6Multimedia; then fail "Qt Multimedia loaded before any cue"; else pass "no sound library before the first cue"; fi
read -r ox oy < <(window_origin "$main")
xdotool mousemove $((ox + 478 * scale)) $((oy + 138 * scale)) click 1
loaded=no
for _ in $(seq 50); do
  maps_have column-arithmetic-quiz-sound.so && maps_have libQt6Multimedia && { loaded=yes; break; }
  sleep 0.1
done
[ "$loaded" = yes ] && pass "the first cue loads the sound module" || fail "no sound module after a keypad click"
kill -0 "$APP_PID" && pass "still running after the first cue" || fail "the program ended after the first cue"
rm -f "$shot" "$APP_LOG"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
