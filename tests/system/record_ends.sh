#!/usr/bin/env bash
# A test ended from outside the window while it runs: SIGTERM, SIGHUP and
# SIGINT (a shutdown, a logout, a closed terminal, Ctrl+C), and the X server
# going away. Two questions are answered right through the real window, then
# the program is ended; the record holds the test's end as "interrupted" with
# the two questions asked and the score the board counted. With a session
# manager given, a logout through it ends the test the same way.
#   record_ends.sh PROGRAM [SESSION_MANAGER]
set -uo pipefail
exe=$(realpath "$1")
session_manager=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"

command -v sqlite3 >/dev/null || { echo "SKIP: sqlite3 not installed"; exit 0; }
work=$(mktemp -d)
trap 'release_display; xvfb_stop; [ -n "${SM_PID:-}" ] && kill "$SM_PID" 2>/dev/null; rm -rf "$work"' EXIT
quiet_sound_client
export XDG_CONFIG_DIRS="$work/etc"

# The keypad's keys by digit, and the clear key, in the client area.
readonly PX_KEYS=("549 306" "496 257" "549 256" "602 256" "496 206" "549 206" "601 206" "496 156" "549 156" "600 156")
readonly PX_CLEAR="549 358"

query() { sqlite3 -batch -noheader -separator '|' "$record" "$1" 2>&1; }

# Prints "is_right|num1+num2" of the first judgement of question $1 once the
# record has it.
first_judgement() {
  local deadline=$((SECONDS + 10)) row
  while [ $SECONDS -lt $deadline ]; do
    row=$(query "SELECT is_right, num1 + num2 FROM submissions WHERE question_number = $1 AND judgement = 1" 2>/dev/null)
    case $row in [01]\|*) echo "$row"; return 0 ;; esac
    sleep 0.1
  done
  return 1
}

# Answers question $1 (an addition of one-digit numbers) right: 7 first, and
# when the record says that was wrong, the sum it read, judged a second time.
answer_right() {
  local right sum
  act_until_region_changes "$RG_R1" 20 click "${PX_KEYS[7]}" || return 1
  act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2" || return 1
  IFS='|' read -r right sum < <(first_judgement "$1") || return 1
  [ "$right" = 1 ] && return 0
  act_until_region_changes "$RG_R1" 20 click "$PX_CLEAR" || return 1
  # The keypad fills the answer from the units up.
  click "${PX_KEYS[$((sum % 10))]}"
  [ "$sum" -ge 10 ] && click "${PX_KEYS[$((sum / 10))]}"
  act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2"
}

# scenario NAME [QUESTIONS]: a fresh display and record, the board shown and
# two (or QUESTIONS) questions answered right; the program is left running in
# $APP_PID.
scenario() {
  echo "--- $1"
  xvfb_start || return 1
  hold_display || return 1
  export XDG_DATA_HOME="$work/$1"
  record="$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
  APP_LOG="$work/$1.log"
  # A script's background job starts with SIGINT ignored, which the program
  # rightly keeps; Ctrl+C reaches a program that does not ignore it.
  launch env --default-signal=INT "$exe"
  to_main_window 30 || { fail "$1: the board appears"; tail -n 20 "$APP_LOG"; return 1; }
  local question
  for question in $(seq "${2:-2}"); do
    act_until_region_changes "$RG_QNO" 20 click "$PX_COM1" || { fail "$1: question $question is shown"; return 1; }
    answer_right "$question" || { fail "$1: question $question is answered right"; return 1; }
  done
}

# ended NAME EXPECTED_STATUS SINCE [QUESTIONS]: the program ends within 10 s
# of SINCE with that status, and the record is sound and holds the test's end
# with two (or QUESTIONS) questions asked and answered right.
ended() {
  local name=$1 status=$2 since=$3 asked=${4:-2} ms row
  if ms=$(wait_for_end "$APP_PID" 10 "$since"); then
    pass "$name: the program ends ($ms ms)"
  else
    fail "$name: the program ends"
    kill -KILL "$APP_PID" # one that ignored the signal would hold up the rest
  fi
  exit_status "$APP_PID"
  local got=$?
  if [ "$got" -eq "$status" ]; then
    pass "$name: exit status $status"
  else
    fail "$name: exit status $status (was $got)"
    tail -n 5 "$APP_LOG"
  fi
  check "$name: the record is sound" [ "$(query 'PRAGMA integrity_check')" = ok ]
  row=$(query "SELECT end_reason, questions_asked, score, ended_at IS NOT NULL FROM tests")
  echo "     tests: $row"
  check "$name: the test ended as interrupted, $asked asked, score $asked" [ "$row" = "interrupted|$asked|$asked|1" ]
  check "$name: its score is its right judgements" \
    [ "$(query 'SELECT count(*) FROM submissions WHERE is_right')" = "$asked" ]
  release_display
  xvfb_stop
  APP_PID=
}

for signal in ${QUIZ_SIGNALS-TERM HUP INT}; do
  if scenario "SIG$signal"; then
    since=$(now_ms)
    kill -s "$signal" "$APP_PID"
    ended "SIG$signal" 0 "$since"
  else
    release_display; xvfb_stop
  fi
done

# SIGTERM while a message box holds the board in a loop of its own: the
# warning of a start without a time, over a test of one question answered.
if scenario "SIGTERM-over-a-box" 1; then
  click "$PX_START"
  deadline=$((SECONDS + 20))
  until [ -n "$(windows_titled "$APP_PID" "Narvo kelim's Math")" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  check "SIGTERM-over-a-box: the warning is open" [ -n "$(windows_titled "$APP_PID" "Narvo kelim's Math")" ]
  since=$(now_ms)
  kill -s TERM "$APP_PID"
  ended "SIGTERM-over-a-box" 0 "$since" 1
else
  release_display; xvfb_stop
fi

# SIGTERM while the splash is up, before any test: the program ends at once
# and keeps no record.
echo "--- SIGTERM-at-the-splash"
xvfb_start && hold_display
export XDG_DATA_HOME="$work/splash"
APP_LOG="$work/splash.log"
launch "$exe"
check "SIGTERM-at-the-splash: the splash appears" wait_for_window 452x314 30 >/dev/null
since=$(now_ms)
kill -s TERM "$APP_PID"
if ms=$(wait_for_end "$APP_PID" 10 "$since"); then
  pass "SIGTERM-at-the-splash: the program ends ($ms ms)"
else
  fail "SIGTERM-at-the-splash: the program ends"
  kill -KILL "$APP_PID"
fi
exit_status "$APP_PID"
check "SIGTERM-at-the-splash: exit status 0" [ $? -eq 0 ]
check "SIGTERM-at-the-splash: no record" test ! -e "$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
release_display
xvfb_stop
APP_PID=

# The X server gone mid-test: Qt's X11 plugin ends the program with status 1.
if scenario "display-gone"; then
  since=$(now_ms)
  kill "$XVFB_PID"
  ended "display-gone" 1 "$since"
fi
# A logout through the session manager: it asks the program to save (the
# open test is ended then) and then to go (the window closes).
if [ -n "$session_manager" ]; then
  export ICEAUTHORITY="$work/iceauthority" # none: the manager lets local clients in
  "$session_manager" >"$work/sm.out" 2>"$work/sm.err" &
  SM_PID=$!
  for _ in $(seq 50); do [ -s "$work/sm.out" ] && break; sleep 0.1; done
  SESSION_MANAGER=$(head -n1 "$work/sm.out")
  export SESSION_MANAGER
  if scenario "session-end"; then
    check "session-end: the program registered with the session manager" grep -qx registered "$work/sm.out"
    since=$(now_ms)
    kill -USR1 "$SM_PID"
    ended "session-end" 0 "$since"
    check "session-end: the program saved and went" [ "$(tail -n 2 "$work/sm.out" | tr '\n' ' ')" = "saved closed " ]
  else
    release_display; xvfb_stop
  fi
  unset SESSION_MANAGER
  kill "$SM_PID" 2>/dev/null
  wait "$SM_PID" 2>/dev/null
  SM_PID=
fi
summary
