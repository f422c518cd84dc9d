#!/usr/bin/env bash
# Pupils sharing one account, through the real program on a private Xvfb: the
# class list imported (a bad one refused whole, the line named); without the
# school's setting the board comes straight after the splash; with it "Who is
# playing?" comes between them, two pupils each answer a question, the
# caption names each, and the record holds each one's test under their name;
# closing the picker ends the program without a board; the CSV names each
# answer's pupil; --results asks who is playing before its window.
#   pupils_session.sh PROGRAM WM_DELETE_HELPER
set -uo pipefail
exe=$(realpath "$1")
wm_delete=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"

command -v sqlite3 >/dev/null || { echo "SKIP: sqlite3 not installed"; exit 0; }
work=$(mktemp -d)
trap 'release_display; xvfb_stop; rm -rf "$work"' EXIT
xvfb_start
hold_display || exit 1
quiet_sound_client
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/etc" QUIZ_PUPILS_FILE="$work/var/pupils.csv"
record="$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
APP_LOG="$work/program.log"
PICKER_TITLE="من يلعب؟"
query() { sqlite3 -batch -noheader -separator '|' "$record" "$1" 2>&1; }

# ---- the class list ----------------------------------------------------------
printf 'name,picture\nسارة,sun\n\nعلي,fish\n"",cat\n' >"$work/bad.csv"
"$exe" --import-pupils "$work/bad.csv" >"$work/out" 2>"$work/err"
check "a list with a bad line: exit status 1" [ $? -eq 1 ]
check "  the line named" grep -q "bad.csv: السطر 5: الاسم فارغ" "$work/err"
check "  nothing imported" test ! -e "$QUIZ_PUPILS_FILE"
printf 'name,picture\nسارة,sun\nعلي,fish\n' >"$work/good.csv"
"$exe" --import-pupils "$work/good.csv" >"$work/out" 2>"$work/err"
check "a good list: exit status 0" [ $? -eq 0 ]
check "  kept for every account" [ "$(stat -c %a "$QUIZ_PUPILS_FILE")" = 644 ]

# Waits up to $1 seconds for the picker; prints its id.
wait_for_picker() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(windows_titled "$APP_PID" "$PICKER_TITLE" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

splash_away() {
  local splash sx sy
  splash=$(wait_for_window 452x314 30) || { echo "no splash window" >&2; return 1; }
  read -r sx sy < <(window_origin "$splash")
  xdotool windowraise "$splash"
  xdotool mousemove $((sx + 100)) $((sy + 200)) click 1
}

close_board_and_wait() {
  local closed
  closed=$(now_ms)
  "$wm_delete" "$MAIN"
  wait_for_end "$APP_PID" 10 "$closed" >/dev/null
  exit_status "$APP_PID"
}

# ---- the setting off: start-up as always -------------------------------------
launch "$exe"
if to_main_window 30; then
  check "without the setting the board comes straight after the splash" only_main_window
  close_board_and_wait
  check "  and closing it ends the program (status 0)" [ $? -eq 0 ]
else
  fail "without the setting the board comes straight after the splash"; tail -n 20 "$APP_LOG"
fi

# ---- the setting on: two pupils, one account ---------------------------------
mkdir -p "$XDG_CONFIG_DIRS/column-arithmetic-quiz"
printf '[pupils]\nshared=true\n' >"$XDG_CONFIG_DIRS/column-arithmetic-quiz/settings.conf"

# play_as NAME TABS: chooses the pupil by keyboard alone (TABS presses of Tab
# from the first button, then Enter), answers one question, closes the board.
play_as() {
  local name=$1 tabs=$2 picker i
  launch "$exe"
  splash_away || { fail "$name: the splash"; return; }
  picker=$(wait_for_picker 30) || { fail "$name: \"Who is playing?\" after the splash"; tail -n 20 "$APP_LOG"; return; }
  pass "$name: \"Who is playing?\" after the splash"
  check "  no board before a pupil is chosen" [ -z "$(windows_titled "$APP_PID" "$QUIZ_MAIN_TITLE")" ]
  xdotool windowfocus --sync "$picker"
  for ((i = 0; i < tabs; i++)); do xdotool key Tab; done
  xdotool key Return
  MAIN=$(wait_for_window 971x533 30) || { fail "$name: the board after the choice"; return; }
  read -r MX MY < <(window_origin "$MAIN")
  check "  the caption names the pupil" [ "$(xdotool getwindowname "$MAIN")" = "$QUIZ_MAIN_TITLE — $name" ]
  check "  a question" act_until_region_changes "$RG_QNO" 20 click "$PX_COM1"
  check "  an answer judged" act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2"
  close_board_and_wait
  check "  closing the board ends the program (status 0)" [ $? -eq 0 ]
}
play_as "سارة" 0
play_as "علي" 1

check "the record is sound" [ "$(query 'PRAGMA integrity_check')" = ok ]
rows=$(query "SELECT coalesce(t.pupil_name, '-'), count(DISTINCT t.id), count(s.id) FROM tests t
              LEFT JOIN submissions s ON s.test_id = t.id GROUP BY t.pupil_id ORDER BY min(t.id)")
echo "     tests by pupil: $(echo $rows)"
check "each pupil's test and answer under their own name" \
  [ "$(echo $rows)" = "سارة|1|1 علي|1|1" ]
ids=$(query "SELECT count(DISTINCT pupil_id) FROM tests")
check "  under two ids" [ "$ids" = 2 ]
check "  the ids those of the class list" \
  [ "$(query 'SELECT group_concat(pupil_id) FROM tests ORDER BY id')" = "$(cut -d, -f1 "$QUIZ_PUPILS_FILE" | sed 1d | paste -sd,)" ]
"$exe" --export-csv "$work/answers.csv" 2>/dev/null
check "the CSV gives each answer its pupil's id and name" \
  [ "$(sed 1d "$work/answers.csv" | cut -d, -f4,5 | tr -d '\r' | paste -sd' ')" = \
    "$(query "SELECT t.pupil_id || ',' || t.pupil_name FROM submissions s JOIN tests t ON t.id = s.test_id
              ORDER BY t.started_at, t.id, s.id" | paste -sd' ')" ]

# ---- the results of a shared account: who first -----------------------------
RESULTS_TITLE="النتائج — مسابقات الحساب"
wait_for_results() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(windows_titled "$APP_PID" "$RESULTS_TITLE" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
launch "$exe" --results
if picker=$(wait_for_picker 30); then
  pass "--results asks who is playing first"
  check "  no results before a pupil is chosen" [ -z "$(windows_titled "$APP_PID" "$RESULTS_TITLE")" ]
  xdotool windowfocus --sync "$picker"
  xdotool key Tab Return
  if results=$(wait_for_results 30); then
    pass "  then the results window"
    closed=$(now_ms)
    "$wm_delete" "$results"
    wait_for_end "$APP_PID" 10 "$closed" >/dev/null
    exit_status "$APP_PID"
    check "  closing it ends the program (status 0)" [ $? -eq 0 ]
  else
    fail "  then the results window"; tail -n 20 "$APP_LOG"
  fi
else
  fail "--results asks who is playing first"; tail -n 20 "$APP_LOG"
fi
launch "$exe" --results
if picker=$(wait_for_picker 30); then
  closed=$(now_ms)
  "$wm_delete" "$picker"
  wait_for_end "$APP_PID" 10 "$closed" >/dev/null
  exit_status "$APP_PID"
  check "closing the picker of --results opens nothing (status 0)" [ $? -eq 0 ]
else
  fail "the picker of --results to close"
fi

# ---- closing the picker ------------------------------------------------------
launch "$exe"
if splash_away && picker=$(wait_for_picker 30); then
  closed=$(now_ms)
  "$wm_delete" "$picker"
  if ms=$(wait_for_end "$APP_PID" 10 "$closed"); then pass "closing the picker ends the program ($ms ms)"; else fail "closing the picker ends the program"; fi
  exit_status "$APP_PID"
  check "  status 0" [ $? -eq 0 ]
  check "  no test recorded" [ "$(query 'SELECT count(*) FROM tests')" = 2 ]
else
  fail "the picker to close"
fi
summary
