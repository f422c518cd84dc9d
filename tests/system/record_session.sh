#!/usr/bin/env bash
# A pupil's test played through the real window on a private Xvfb, ended by
# closing the window: the record on disk holds that test, how it ended, the
# questions asked and the answer judged, and it is sound. Then the program
# killed mid-test (its test closed as stopped by the next start), and a newer
# program's record (named once on standard error).
#   record_session.sh PROGRAM WM_DELETE_HELPER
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
# The pupil's own data folder, and no system-wide settings but ours (none).
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/etc"
record="$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
APP_LOG="$work/program.log"

launch "$exe"
if to_main_window 30; then
  pass "the board appears"
else
  fail "the board appears"; tail -n 20 "$APP_LOG"; summary; exit 1
fi
check "no record before the first question" test ! -e "$record"
for question in 1 2 3; do
  check "question $question is counted" act_until_region_changes "$RG_QNO" 20 click "$PX_COM1"
done
check "a keypad digit lands in the answer" act_until_region_changes "$RG_R1" 20 click "$PX_KEY7"
check "the answer is judged" act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2"

closed=$(now_ms)
"$wm_delete" "$MAIN"
if ms=$(wait_for_end "$APP_PID" 10 "$closed"); then
  pass "closing the board ends the program ($ms ms)"
else
  fail "closing the board ends the program"
fi
exit_status "$APP_PID"
check "exit status 0" [ $? -eq 0 ]

# Prints the id of a visible window of $APP_PID with exactly that title.
wait_for_window_titled() {
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

query() { sqlite3 -batch -noheader -separator '|' "$record" "$1" 2>&1; }
check "the record exists" test -s "$record"
check "the record is sound" [ "$(query 'PRAGMA integrity_check')" = ok ]
row=$(query "SELECT operation, digits1, question_count, questions_asked, end_reason, ended_at IS NOT NULL FROM tests")
echo "     tests: $row"
check "one test, ended by closing the window after 3 questions" \
  [ "$row" = "addition|1|10|3|window-closed|1" ]
row=$(query "SELECT question_number, operation, answer_text, answer_value, judgement, is_right = (num1 + num2 = 7) FROM submissions")
echo "     submissions: $row"
check "the judged answer, as typed, on question 3" [ "$row" = "3|addition|7|7.0|1|1" ]
check "the login is the account's" [ "$(query 'SELECT login FROM tests')" = "$(id -un)" ]

# The same record through the exports and the results window.
"$exe" --export-csv "$work/record.csv" 2>"$work/err"
check "--export-csv writes the judged answer" [ "$(grep -c ',addition,' "$work/record.csv")" -eq 1 ]
"$exe" --export-pdf "$work/record.pdf" 2>"$work/err"
check "--export-pdf writes a report" test -s "$work/record.pdf"
if command -v pdftotext >/dev/null; then
  check "  whose text names the pupil" grep -q "$(id -un)" <(pdftotext "$work/record.pdf" - 2>/dev/null)
fi
launch "$exe" --results
results=$(wait_for_window_titled "النتائج — مسابقات الحساب" 20)
check "--results opens the results window alone" [ -n "$results" ]
check "  without the splash or the board" [ "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null)" = "$results" ]
"$wm_delete" "$results"
check "  and closes" wait_for_end "$APP_PID" 10 "$(now_ms)"

# Asks the next question and answers it with a 7.
answer_next_question() {
  act_until_region_changes "$RG_QNO" 20 click "$PX_COM1" &&
    act_until_region_changes "$RG_R1" 20 click "$PX_KEY7" &&
    act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2"
}
# Starts the quiz with its output in $1 and answers its first question.
answer_first_question() {
  APP_LOG=$1
  launch "$exe"
  to_main_window 30 && answer_next_question
}
wait_for_query() { # SQL EXPECTED SECONDS
  local deadline=$((SECONDS + $3))
  until [ "$(query "$1")" = "$2" ]; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}

# Killed mid-test (as a power cut would): the next start closes that test as
# stopped, with the question its answer was for and its score.
check "a test answered, then the program killed" answer_first_question "$work/killed.log"
check "  its answer is in the record" wait_for_query "SELECT count(*) FROM submissions s JOIN tests t ON t.id = s.test_id WHERE t.ended_at IS NULL" 1 20
kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null
killed=$(query "SELECT max(id) FROM tests")
expected="stopped|1|$(query "SELECT sum(is_right) FROM submissions WHERE test_id = $killed")|0"
check "the next start answers a question" answer_first_question "$work/next.log"
row_of_killed="SELECT end_reason, questions_asked, score, sent FROM tests WHERE id = $killed"
check "  and the killed test is closed as $expected" wait_for_query "$row_of_killed" "$expected" 20
"$wm_delete" "$MAIN"
check "  the program ends" wait_for_end "$APP_PID" 10 "$(now_ms)"

# A record of a newer program is left alone, and said so once on standard error.
query "PRAGMA user_version = 99" >/dev/null
check "a test on a newer program's record" answer_first_question "$work/newer.log"
check "  and another" answer_next_question
"$wm_delete" "$MAIN"
check "  the program ends" wait_for_end "$APP_PID" 10 "$(now_ms)"
said=$(grep -c "progress record $record was written by a newer version" "$work/newer.log")
echo "     standard error: $(head -c 600 "$work/newer.log")"
check "  the newer record is named once on standard error" [ "$said" -eq 1 ]
summary
