#!/usr/bin/env bash
# The real program under valgrind's memcheck on a private Xvfb, through a
# pupil's session: the splash clicked away, a few questions, an answer typed
# on the keypad and judged, the scratch pad opened, drawn on and closed, and
# the window closed. No block that our own code allocated may be definitely
# lost, nor anything lost whose stack passes through our code. Toolkit, font,
# graphics and sound libraries lose a few blocks of their own; those are
# listed but do not fail the test. The one block glibc's loader loses when
# the record opens libsqlite3 after Qt's driver loaded it is suppressed
# (glibc-loader.supp), since its stack passes through our connection.
#   valgrind.sh PROGRAM WM_DELETE_HELPER SOURCE_DIR
set -uo pipefail
exe=$(realpath "$1")
wm_delete=$(realpath "$2")
sources=$(realpath "$3")/src
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"
source "$here/valgrind-report.sh"

work=$(mktemp -d)
trap 'release_display; xvfb_stop; stop_pulse; rm -rf "$work"' EXIT
xvfb_start
hold_display || exit 1
quiet_sound_client
# The cues play on a private PulseAudio (null sink), so the sound module and
# Qt Multimedia run under memcheck too. QUIZ_VALGRIND_SOUND=0 leaves the
# server out; the cues' own code still runs, finds no device and stays silent.
if [ "${QUIZ_VALGRIND_SOUND:-1}" = 1 ] && command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  start_pulse -L module-null-sink && echo "     the cues play on a private PulseAudio"
fi
APP_LOG="$work/program.log"
xml="$work/memcheck.xml"
# Everything is many times slower under memcheck.
slow=240

began=$SECONDS
launch valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite --num-callers=50 --suppressions="$here/glibc-loader.supp" \
  --xml=yes --xml-file="$xml" "$exe"
if to_main_window "$slow"; then
  pass "the board appears under memcheck ($((SECONDS - began)) s)"
else
  fail "the board appears under memcheck"
  tail -n 40 "$APP_LOG"
  summary
  exit 1
fi

for question in 1 2 3; do
  check "question $question is counted" act_until_region_changes "$RG_QNO" 60 click "$PX_COM1"
done
if [ -n "${PULSE_PID:-}" ]; then
  check "the program is a client of the sound server" test -n "$(pactl list short clients | grep -v pactl)"
fi
check "a keypad digit lands in the answer" act_until_region_changes "$RG_R1" 60 click "$PX_KEY7"
check "the answer is judged" act_until_region_changes "$RG_IMHY" 60 click "$PX_COM2"

check "the scratch pad opens" act_until_region_changes "$RG_PAD" 60 click "$PX_LABEL10"
draw_stroke() {
  local x
  xdotool mousemove $((MX + 350)) $((MY + 220)) mousedown 1
  for x in $(seq 360 10 550); do
    xdotool mousemove $((MX + x)) $((MY + 220 + (x - 350) / 4))
  done
  xdotool mouseup 1
}
check "a stroke is drawn on the pad" act_until_region_changes "$RG_PAD" 60 draw_stroke
check "the scratch pad closes" act_until_region_changes "$RG_PAD" 60 click "$PX_IMAGE2"
check "no window beyond the board" only_main_window

closed=$SECONDS
"$wm_delete" "$MAIN"
if wait_for_end "$APP_PID" 300 "$(now_ms)" >/dev/null; then
  pass "closing the board ends the program ($((SECONDS - closed)) s with the leak check)"
else
  fail "closing the board ends the program"
fi
exit_status "$APP_PID"
status=$?
check "exit status 0" [ "$status" -eq 0 ]
[ "$status" -eq 0 ] || { echo "     the program's last words:"; tail -n 80 "$APP_LOG" | grep -v '^<' | sed 's/^/       /'; }
echo "     the session under memcheck took $((SECONDS - began)) s"

if [ ! -s "$xml" ]; then
  fail "memcheck wrote its report"
  summary
  exit 1
fi
errors_of "$xml" >"$work/errors.tsv"
echo "     definitely lost: $(leaks_by_kind Leak_DefinitelyLost "$work/errors.tsv")"
echo "     indirectly lost: $(leaks_by_kind Leak_IndirectlyLost "$work/errors.tsv")"
echo "     possibly lost:   $(leaks_by_kind Leak_PossiblyLost "$work/errors.tsv")"
echo "     records of any kind with our code in the stack: $(grep -cF "@$sources/" "$work/errors.tsv")"
grep -P '^Leak_DefinitelyLost\t' "$work/errors.tsv" >"$work/definite.tsv"
grep -F "@$sources/" "$work/definite.tsv" >"$work/through-ours.tsv"
allocated_by_us "$sources" <"$work/definite.tsv" >"$work/ours.tsv"
echo "     definitely lost with our code in the stack: $(leaks_by_kind Leak_DefinitelyLost "$work/through-ours.tsv")"
echo "     of which allocated by our code itself: $(leaks_by_kind Leak_DefinitelyLost "$work/ours.tsv")"
check "nothing definitely lost with our code in the stack" [ ! -s "$work/through-ours.tsv" ]
grep -vP '^Leak_' "$work/errors.tsv" | allocated_by_us "$sources" >"$work/our-errors.tsv"
check "no memory error in our code" [ ! -s "$work/our-errors.tsv" ]
# The first frames of every definite loss, for whoever reads the log.
for list in definite through-ours our-errors; do
  if [ -s "$work/$list.tsv" ]; then
    echo "--- $list"
    cut -f1-10 "$work/$list.tsv" | sed 's/^/    /; s/\t/\n      /g'
  fi
done
summary
