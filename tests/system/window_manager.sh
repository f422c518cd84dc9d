#!/usr/bin/env bash
# The built program under a window manager that frames its windows (openbox),
# on a private Xvfb. The board's outer height, title bar and borders included,
# is 533 pixels: its client area is 971 wide and what the frame leaves of 533
# high (510 under Debian's openbox, whose frame is 22 above and 1 below). The
# board is mapped at that size straight away: its frame never shows at another
# height. The splash, which has no frame, still shows and goes by a click.
#   window_manager.sh PROGRAM
# Exits with 77 (skipped) when openbox or the X tools are missing.
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in openbox xdotool xwininfo xprop xev; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian packages openbox, xdotool, x11-utils)"
    exit 77
  fi
done
source "$here/xvfb-lib.sh"

OPENBOX_PID="" XEV_PID="" APP_LOG="" EVENTS=""
cleanup() {
  [ -n "$XEV_PID" ] && kill "$XEV_PID" 2>/dev/null || true
  [ -n "$OPENBOX_PID" ] && kill "$OPENBOX_PID" 2>/dev/null || true
  xvfb_stop
  rm -f "$APP_LOG" "$EVENTS"
}
trap cleanup EXIT
xvfb_start
APP_LOG=$(mktemp)
EVENTS=$(mktemp)

passed=0 failures=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { # name got expected
  if [ "$2" = "$3" ]; then pass "$1: $2"; else fail "$1: $2, expected $3"; fi
}
size_of() { xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
parent_of() { xwininfo -children -id "$1" | awk '/Parent window id:/{print $4}'; }
# "left right top bottom" of the frame the window manager put around window $1.
frame_of() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','; }

# The system's own openbox configuration, not whatever a home folder holds.
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >/dev/null 2>&1 &
OPENBOX_PID=$!
# openbox lists the windows it manages once its start-up is over; a window
# mapped while it is still starting is taken over in ways no desktop shows.
wm_ready() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '^_NET_CLIENT_LIST(WINDOW)'; }
for _ in $(seq 100); do
  wm_ready && break
  sleep 0.1
done
wm_ready || { echo "openbox did not start" >&2; exit 1; }

"$exe" >"$APP_LOG" 2>&1 &
APP_PID=$!
splash=$(wait_for_window 452x314 30) || { cat "$APP_LOG"; echo "FAIL no splash window"; exit 1; }
pass "the splash shows at 452x314"
read -r _ _ top bottom < <(frame_of "$splash")
expect "the splash has no title bar or border" "$((top + bottom))" 0

# Every top-level size change from here on, the board's frame among them.
xev -root -event substructure >"$EVENTS" 2>&1 &
XEV_PID=$!
sleep 0.5 # xev listens once it has connected
read -r sx sy < <(window_origin "$splash")
xdotool mousemove $((sx + 100)) $((sy + 200)) click 1
# The splash closes by itself after 22 s; a board within 10 s of the click
# shows that the click closed it.
board=""
for _ in $(seq 100); do
  board=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$QUIZ_MAIN_TITLE" 2>/dev/null | head -n1) || true
  [ -n "$board" ] && break
  sleep 0.1
done
[ -n "$board" ] || { cat "$APP_LOG"; echo "FAIL no board within 10 s of clicking the splash"; exit 1; }
pass "a click on the splash brings the board"
sleep 0.5 # room for any late change of size to land

read -r _ _ top bottom < <(frame_of "$board")
frame=$((top + bottom))
[ "$top" -gt 0 ] && pass "openbox puts a title bar of $top px above the board" \
                 || fail "no title bar above the board ($top px): nothing to measure"
frame_window=$(parent_of "$board")
outer=$(size_of "$frame_window")
expect "outer height of the board, frame included" "${outer#*x}" 533
expect "client area of the board" "$(size_of "$board")" "971x$((533 - frame))"
expect "client area of the board under Debian's openbox" "$(size_of "$board")" 971x510

# The frame's sizes as the server reported them, after the empty 1x1 it starts as.
kill "$XEV_PID" && wait "$XEV_PID" 2>/dev/null || true
XEV_PID=""
heights=$(awk -v frame="$frame_window" '
  /^ConfigureNotify/ { want = 1; next }
  want { want = 0; if ($4 == frame "," && $7 != "1,") { h = $9; sub(",", "", h); print h } }
' "$EVENTS" | sort -u | tr '\n' ' ')
expect "heights the board's frame was ever shown at" "${heights% }" 533

kill -0 "$APP_PID" && pass "still running" || fail "the program ended"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
