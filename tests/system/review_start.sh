#!/usr/bin/env bash
# How a pupil gets to a review test through the real program on a private
# Xvfb: --review titles the board as one; the school's [review] always=true
# does so once the pupil has items due, and not while nothing is due; the
# option is listed in --help and refused beside another task.
#   review_start.sh PROGRAM WM_DELETE_HELPER
set -uo pipefail
exe=$(realpath "$1")
wm_delete=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"

command -v sqlite3 >/dev/null || { echo "SKIP: sqlite3 not installed"; exit 0; }
work=$(mktemp -d)
trap 'release_display; xvfb_stop; rm -rf "$work"' EXIT
quiet_sound_client
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/etc"
record="$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
settings="$XDG_CONFIG_DIRS/column-arithmetic-quiz/settings.conf"
APP_LOG="$work/program.log"
REVIEW_TITLE="$QUIZ_MAIN_TITLE — مراجعة"

out=$(QT_QPA_PLATFORM= DISPLAY= "$exe" --help 2>&1)
check "--help lists --review" grep -q -- --review <<<"$out"
QT_QPA_PLATFORM= DISPLAY= "$exe" --review --export-csv "$work/x.csv" >/dev/null 2>"$work/err"; status=$?
check "--review beside an export is refused" [ $status -eq 2 ] && [ -s "$work/err" ] && [ ! -e "$work/x.csv" ]

xvfb_start
hold_display || exit 1

# The title of the board of $APP_PID, once it has stayed the same for $1 seconds.
settled_title() {
  local previous="" current stable=0
  while [ $stable -lt $(($1 * 10)) ]; do
    current=$(xdotool getwindowname "$MAIN" 2>/dev/null)
    [ "$current" = "$previous" ] && stable=$((stable + 1)) || stable=0
    previous=$current
    sleep 0.1
  done
  echo "$current"
}

# Starts the program with "$@", reads its board's title, closes it.
title_of_board() {
  launch "$exe" "$@"
  to_main_window 30 || { echo "no board" >&2; exit_status "$APP_PID"; return 1; }
  settled_title 2
  "$wm_delete" "$MAIN"
  wait_for_end "$APP_PID" 10 "$(now_ms)" >/dev/null
  exit_status "$APP_PID"
}

check "--review: the board's title says review" [ "$(title_of_board --review)" = "$REVIEW_TITLE" ]

mkdir -p "$(dirname "$settings")"
printf '[review]\nalways=true\n' >"$settings"
check "always=true with no record: an ordinary title" [ "$(title_of_board)" = "$QUIZ_MAIN_TITLE" ]

# A question missed long ago: one answer submitted with nothing typed.
launch "$exe"
if to_main_window 30; then
  act_until_region_changes "$RG_QNO" 20 click "$PX_COM1"
  act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2"
  "$wm_delete" "$MAIN"
  wait_for_end "$APP_PID" 10 "$(now_ms)" >/dev/null
fi
exit_status "$APP_PID"
check "the miss is in the record" [ "$(sqlite3 "$record" 'SELECT count(*) FROM submissions WHERE is_right = 0')" = 1 ]
sqlite3 "$record" "UPDATE submissions SET judged_at = '2020-01-06T09:00:00.000Z'"

check "always=true with an item due: the title says review" [ "$(title_of_board)" = "$REVIEW_TITLE" ]
rm "$settings"
check "without the setting an item due changes nothing" [ "$(title_of_board)" = "$QUIZ_MAIN_TITLE" ]

summary
