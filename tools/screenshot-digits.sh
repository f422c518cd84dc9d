#!/usr/bin/env bash
# Takes the README's picture of the board in a school's digits: the built
# program in a private Xvfb with a system-wide settings.conf that asks for
# them, a three-digit question on the board, two keypad presses and a running
# countdown.  Usage: tools/screenshot-digits.sh [build-dir] [out.png] [digits]
# (digits: arabic-indic, the default here, western or locale).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
out=${2:-$top/docs/board-arabic-indic-digits.png}
digits=${3:-arabic-indic}
source "$top/tests/system/xvfb-lib.sh"
etc=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$etc"' EXIT
mkdir -p "$etc/column-arithmetic-quiz"
# No record: taking a picture is no pupil's test.
printf '[board]\ndigits=%s\n[record]\nenabled=false\n' "$digits" >"$etc/column-arithmetic-quiz/settings.conf"
export XDG_CONFIG_DIRS=$etc
xvfb_start
start_program_to_main_window "$build/src/column-arithmetic-quiz"
main=$MAIN_WINDOW
read -r x y < <(window_origin "$main")
# Points in the board's pixels (twips / 15), from the window's top left.
at() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
xdotool windowfocus "$main"
sleep 0.3
xdotool key Down Down                        # digit count 3 in Co1, which has the focus
sleep 0.3
at 508 65; xdotool key Down Return; sleep 0.3 # one minute in Co4
at 694 153                                   # start
at 222 440                                   # new question
at 549 256                                   # keypad 2
at 602 256                                   # keypad 3
sleep 2.5                                    # two ticks of the clock
screenshot_window "$main" "$out"
echo "wrote $out"
