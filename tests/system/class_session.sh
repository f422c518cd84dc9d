#!/usr/bin/env bash
# The lesson's last test through the real window, on a lab computer with a
# class server: a test played and ended by closing the window is on the
# server once the process has gone, sent with the computer's own certificate
# (made by quiz-lab-setup) over TLS; and with a server that accepts and
# never answers the process still leaves within 2 s of the close.
#   class_session.sh PROGRAM WM_DELETE_HELPER PG_LIB SCHEMA LAB_SETUP
set -uo pipefail
exe=$(realpath "$1")
wm_delete=$(realpath "$2")
pg_lib=$(realpath "$3")
schema=$(realpath "$4")
setup=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"

work=$(mktemp -d)
chmod 755 "$work"
silent_pid=
trap 'release_display; xvfb_stop; [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null;
      bash "$pg_lib" destroy "$work/pg"; rm -rf "$work"' EXIT
bash "$pg_lib" start "$work/pg" || exit 1
bash "$pg_lib" tls "$work/pg" "$setup" || exit 1
port=$(cat "$work/pg/port")
psql -X -q -v ON_ERROR_STOP=1 -h "$work/pg/socket" -p "$port" -U quizadmin -d postgres -c 'CREATE DATABASE quiz' \
  && psql -X -q -v ON_ERROR_STOP=1 -h "$work/pg/socket" -p "$port" -U quizadmin -d quiz -f "$schema" >/dev/null \
  || exit 1
bash "$pg_lib" computer "$work/pg" "$setup" lab-pc-1 || exit 1
server_count() {
  psql -X -A -t -h "$work/pg/socket" -p "$port" -U quizadmin -d quiz -c "$1" 2>&1
}

# The lab computer's system-wide files, and nothing of the account's own.
computer="$work/pg/lab/computers/lab-pc-1"
cat >"$work/pg_service.conf" <<CONF
[quiz]
host=127.0.0.1
port=$port
dbname=quiz
user=lab-pc-1
sslmode=verify-full
sslrootcert=$computer/school-ca.crt
sslcert=$computer/client.crt
sslkey=$computer/client.key
[silent]
host=127.0.0.1
port=SILENT_PORT
dbname=quiz
user=lab-pc-1
CONF
mkdir -p "$work/etc/column-arithmetic-quiz"
settings() {
  printf '[server]\nservice=%s\nservice_file=%s\n' "$1" "$work/pg_service.conf" \
    >"$work/etc/column-arithmetic-quiz/settings.conf"
}
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/etc" PGSERVICEFILE="$work/none" PGPASSFILE="$work/none"

xvfb_start
hold_display || exit 1
quiet_sound_client
APP_LOG="$work/program.log"

# Plays one test of three questions and an answer, then closes the board the
# way a window manager does; prints how long the process took to go.
play_and_close() {
  local closed ms
  launch "$exe"
  to_main_window 30 || { tail -n 20 "$APP_LOG"; return 1; }
  for question in 1 2 3; do
    act_until_region_changes "$RG_QNO" 20 click "$PX_COM1" || return 1
  done
  act_until_region_changes "$RG_R1" 20 click "$PX_KEY7" || return 1
  act_until_region_changes "$RG_IMHY" 20 click "$PX_COM2" || return 1
  closed=$(now_ms)
  "$wm_delete" "$MAIN"
  ms=$(wait_for_end "$APP_PID" 10 "$closed") || return 1
  echo "$ms"
}

settings quiz
if ms=$(play_and_close); then
  pass "closing the board ends the program ($ms ms)"
  check "  within 2 s" [ "$ms" -lt 2000 ]
else
  fail "closing the board ends the program"; tail -n 20 "$APP_LOG"; summary; exit 1
fi
row=$(server_count "SELECT end_reason, questions_asked, sent_by, certified FROM quiz.tests")
echo "     on the server: $row"
check "the test ended by the close is on the server when the process has gone" \
  [ "$row" = "window-closed|3|lab-pc-1|t" ]
check "  with its answer" [ "$(server_count 'SELECT count(*) FROM quiz.submissions')" = 1 ]

# A server that takes the connection and never says a word.
silent_port=$(python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)
python3 -c "
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $silent_port)); s.listen(16)
kept = []
while True:
    c, _ = s.accept(); kept.append(c)
" &
silent_pid=$!
sed -i "s/SILENT_PORT/$silent_port/" "$work/pg_service.conf"
settings silent
if ms=$(play_and_close); then
  pass "with a silent server, closing the board ends the program ($ms ms)"
  check "  within 2 s" [ "$ms" -lt 2000 ]
else
  fail "with a silent server, closing the board ends the program"; tail -n 20 "$APP_LOG"
fi
check "  and the test waits in the record for the next time" \
  [ "$(sqlite3 -batch -noheader "$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite" \
        'SELECT count(*) FROM tests WHERE sent = 0' 2>&1)" = 1 ]
summary
