#!/usr/bin/env bash
# Performance figures of the built program beside a bare Qt 6 Widgets window
# (bench/bare), side by side in one run on a private Xvfb, then the handlers'
# own times from bench_handlers (QtTest's QBENCHMARK, offscreen).
#
#   bench/run.sh [build-dir]
#
# Environment: RUNS (5), IDLE_SECONDS (20), COUNTDOWN_SECONDS (20),
# LAUNCHES (20: further starts of each program that only time the splash, as
# a few tens of milliseconds vary by several from start to start),
# BENCH_SOUND_SERVER=0 to run without the private PulseAudio (null sink) that
# is otherwise started, so that the cues really play as on a desktop,
# BENCH_ONLY=windows for the two programs' windows alone (launch, memory, idle
# and countdown CPU), without the first cue, the handlers, the record and the
# results window.
#
# Window times come from X itself: `xev -root -event substructure` reports
# every top-level window's CreateNotify/ConfigureNotify/MapNotify the moment
# the server sends it, and each line is stamped on arrival with bash's
# $EPOCHREALTIME (microseconds) by a reader running at raised priority. The
# launch and click times are stamped the same way just before the program or
# `xdotool click` starts, so xdotool's own start-up (a few ms) is in both the
# program's and the floor's figure. Polling with xdotool/xwininfo would add
# its own period to every figure; `xdotool search --sync` polls every 0.5 s.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
idle_s=${IDLE_SECONDS:-20}
count_s=${COUNTDOWN_SECONDS:-20}
hz=$(getconf CLK_TCK)

for tool in Xvfb xev xdotool xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

only=${BENCH_ONLY:-all}
case "$only" in
  all) targets=(column-arithmetic-quiz bench_handlers bench_bare bench_first_cue bench_record bench_results) ;;
  windows) targets=(column-arithmetic-quiz bench_bare) ;;
  *) echo "bench: BENCH_ONLY is all or windows" >&2; exit 2 ;;
esac
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
quiz_exe=$build/src/column-arithmetic-quiz
bare_exe=$build/bench/bare/bench_bare
handlers_exe=$build/bench/bench_handlers
first_cue_exe=$build/bench/bench_first_cue
record_exe=$build/bench/bench_record
results_exe=$build/bench/bench_results

work=$(mktemp -d)
results=$work/results.txt
: >"$results"
source "$root/tests/system/xvfb-lib.sh"
# The quiz keeps its progress record here, as a pupil's account would, and
# reads no school settings but these (none: recording is on).
export XDG_DATA_HOME=$work/data XDG_CONFIG_DIRS=$work/etc

PROG_PID="" XEV_PID="" STAMP_PID="" PULSE_PID="" PAINT_PID=""
stop_pid() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop_pid "$PROG_PID"; stop_pid "$XEV_PID"; stop_pid "$STAMP_PID"; stop_pid "$PULSE_PID"; stop_pid "$PAINT_PID"
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

now_us() { echo "${EPOCHREALTIME/./}"; }
# Sleeps until the epoch time $1 (seconds, with fraction).
sleep_until() {
  local left
  left=$(awk -v t="$1" -v n="$EPOCHREALTIME" 'BEGIN { d = t - n; printf "%.3f", (d > 0 ? d : 0) }')
  sleep "$left"
}
add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }

start_sound_server() {
  SOUND="none"
  [ "${BENCH_SOUND_SERVER:-auto}" = 0 ] && return 0
  command -v pulseaudio >/dev/null || return 0
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
      -L module-null-sink -L module-native-protocol-unix >"$work/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 100); do
    [ -S "$PULSE_RUNTIME_PATH/native" ] && { SOUND="private PulseAudio, null sink"; return 0; }
    sleep 0.05
  done
  echo "bench: PulseAudio did not start; going on without sound" >&2
  stop_pid "$PULSE_PID"; PULSE_PID=""
}

# --- Watching the X server ----------------------------------------------------

stamp() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}

start_watch() {
  local fifo=$work/xev.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  xev -root -event substructure >"$fifo" 2>/dev/null &
  XEV_PID=$!
  stamp <"$fifo" >"$1" &
  STAMP_PID=$!
  renice -n -10 -p "$XEV_PID" "$STAMP_PID" >/dev/null 2>&1 || true
  sleep 0.3 # xev has selected the events by then
}

stop_watch() {
  stop_pid "$XEV_PID"; stop_pid "$STAMP_PID"
  XEV_PID="" STAMP_PID=""
}

# Every MapNotify in a stamped xev log as "time window WxH", the size being
# the window's last created or configured one.
maps() {
  awk '
    /Notify event, serial/ { ev = $2; t = $1; next }
    ev != "" {
      id = ""; w = ""; h = ""
      for (i = 2; i <= NF; i++) {
        if ($i == "window") { id = $(i + 1); sub(/,$/, "", id) }
        if ($i == "width") w = $(i + 1) + 0
        if ($i == "height") h = $(i + 1) + 0
      }
      if (ev == "CreateNotify" || ev == "ConfigureNotify") size[id] = w "x" h
      if (ev == "MapNotify") print t, id, size[id]
      ev = ""
    }' "$1"
}

# Waits (up to $3 s) for the first window mapped after epoch time $2; prints
# "time window WxH". The poll is slow on purpose: the time itself comes from
# the log, and a busy poll would steal the CPU the program starts on.
wait_map() {
  local log=$1 after=$2 deadline=$(($(now_us) + $3 * 1000000)) line
  while [ "$(now_us)" -lt "$deadline" ]; do
    if grep -q MapNotify "$log"; then
      line=$(maps "$log" | awk -v a="$after" '$1 > a { print; exit }')
      [ -n "$line" ] && { echo "$line"; return 0; }
    fi
    sleep 0.02
  done
  return 1
}

origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print x, y}'
}

# --- Reading /proc ----------------------------------------------------------------

# "ticks ns switches": utime+stime of the whole process (dead threads
# included), the CPU time of its live threads in ns, and their context switches.
cpu_sample() {
  local pid=$1 ticks ns sw
  ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
  ns=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }')
  sw=$(cat /proc/"$pid"/task/*/status 2>/dev/null |
       awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }')
  echo "$ticks $ns $sw"
}

# One line per live thread: "tid name ns switches".
thread_sample() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '{print $1}' "$task/schedstat")" \
      "$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "$task/status")"
  done 2>/dev/null
}

# Records "kind run key value" for a CPU window between two samples.
record_cpu() {
  local kind=$1 n=$2 key=$3 t0=$4 t1=$5 a b
  read -r -a a <<<"$6"
  read -r -a b <<<"$7"
  awk -v k="$kind" -v n="$n" -v key="$key" -v hz="$hz" -v d="$(awk -v x="$t0" -v y="$t1" 'BEGIN{print y - x}')" \
      -v dt="$((b[0] - a[0]))" -v dns="$((b[1] - a[1]))" -v dsw="$((b[2] - a[2]))" 'BEGIN {
    printf "%s %s %s_pct %.3f\n", k, n, key, 100 * dt / hz / d
    printf "%s %s %s_ticks %d\n", k, n, key, dt
    printf "%s %s %s_ns_pct %.4f\n", k, n, key, 100 * dns / 1e9 / d
    printf "%s %s %s_wakeups %.1f\n", k, n, key, dsw / d
  }' >>"$results"
}

thread_diff() { # before after -> "name ms switches" for threads that ran
  awk 'NR == FNR { ns[$1] = $3; sw[$1] = $4; next }
       { d = $3 - ns[$1]; s = $4 - sw[$1]; if (d > 0 || s > 0) printf "    %-16s %8.2f ms %6d switches\n", $2, d / 1e6, s }' "$1" "$2"
}

# --- One start of a program ----------------------------------------------------------

measure() {
  local kind=$1 exe=$2 n=$3
  local log=$work/$kind-$n.xev
  start_watch "$log"
  local t0 splash ts sid ssize sx sy tc main tm mid msize
  t0=$EPOCHREALTIME
  "$exe" >"$work/$kind-$n.out" 2>&1 &
  PROG_PID=$!
  splash=$(wait_map "$log" "$t0" 30) || { echo "bench: no splash from $kind" >&2; cat "$work/$kind-$n.out" >&2; exit 1; }
  read -r ts sid ssize <<<"$splash"
  sleep 0.5 # the splash is painted and waits
  read -r sx sy < <(origin "$sid")
  # Away from the title label, which takes clicks without closing anything.
  xdotool mousemove $((sx + 100)) $((sy + 200))
  sleep 0.2
  local sp
  sp=$(cpu_sample "$PROG_PID")
  tc=$EPOCHREALTIME
  xdotool click 1
  main=$(wait_map "$log" "$tc" 30) || { echo "bench: no main window from $kind" >&2; exit 1; }
  read -r tm mid msize <<<"$main"

  local sa sb sc sd ta tb tc2 td
  ta=$EPOCHREALTIME; sa=$(cpu_sample "$PROG_PID")
  sleep_until "$(add "$tm" 2)"
  tb=$EPOCHREALTIME; sb=$(cpu_sample "$PROG_PID")
  thread_sample "$PROG_PID" >"$work/$kind-$n.threads-b"
  local rss
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PROG_PID/status")
  sleep_until "$(add "$ta" "$idle_s")"
  tc2=$EPOCHREALTIME; sc=$(cpu_sample "$PROG_PID")
  sleep_until "$(add "$tb" "$idle_s")"
  td=$EPOCHREALTIME; sd=$(cpu_sample "$PROG_PID")
  thread_sample "$PROG_PID" >"$work/$kind-$n.threads-d"

  {
    echo "$kind $n splash_ms $(awk -v a="$t0" -v b="$ts" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    echo "$kind $n main_ms $(awk -v a="$tc" -v b="$tm" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    echo "$kind $n rss_mib $(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
    echo "$kind $n sizes $ssize,$msize"
    # All the work the click set off: the rest of the start-up, the first
    # paint and whatever was deferred until the window was up.
    echo "$kind $n click_cpu_ms $(awk -v a="${sp#* }" -v b="${sb#* }" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.1f", (y[1] - x[1]) / 1e6 }')"
  } >>"$results"
  record_cpu "$kind" "$n" idle "$ta" "$tc2" "$sa" "$sc"
  record_cpu "$kind" "$n" steady "$tb" "$td" "$sb" "$sd"
  { echo "$kind run $n, threads that ran in the steady idle window:"; thread_diff "$work/$kind-$n.threads-b" "$work/$kind-$n.threads-d"; } >>"$work/threads.txt"

  if [ "$kind" = quiz ]; then
    countdown "$n" "$mid"
  fi
  stop_pid "$PROG_PID"; PROG_PID=""
  stop_watch
}

# Picks one minute in Co4, presses the start button and measures the CPU
# while the clock counts down; a changed clock in two screenshots two seconds
# apart proves it runs.
countdown() {
  local n=$1 win=$2 wx wy te se tf sf shot1 shot2
  read -r wx wy < <(origin "$win")
  xdotool mousemove $((wx + 508)) $((wy + 66)) click 1 # Co4 opens its list
  sleep 0.5
  xdotool key Down Return # the first item, one minute
  sleep 0.3
  xdotool mousemove $((wx + 694)) $((wy + 153)) click 1 # Comm1(0), the start button
  sleep 0.5
  te=$EPOCHREALTIME; se=$(cpu_sample "$PROG_PID")
  thread_sample "$PROG_PID" >"$work/quiz-$n.threads-e"
  # The clock: Label7, the colon and Label8.
  shot1=$(import -window root -crop "150x64+$((wx + 780))+$((wy + 118))" png:- | md5sum)
  sleep 2
  shot2=$(import -window root -crop "150x64+$((wx + 780))+$((wy + 118))" png:- | md5sum)
  sleep_until "$(add "$te" "$count_s")"
  tf=$EPOCHREALTIME; sf=$(cpu_sample "$PROG_PID")
  thread_sample "$PROG_PID" >"$work/quiz-$n.threads-f"
  record_cpu quiz "$n" countdown "$te" "$tf" "$se" "$sf"
  # The start button's cue has loaded the sound by now.
  echo "quiz $n rss_sound_mib $(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$PROG_PID/status")" >>"$results"
  echo "quiz $n clock_runs $([ "$shot1" != "$shot2" ] && echo yes || echo no)" >>"$results"
  { echo "quiz run $n, threads that ran during the countdown:"; thread_diff "$work/quiz-$n.threads-e" "$work/quiz-$n.threads-f"; } >>"$work/threads.txt"
}

# --- The run ----------------------------------------------------------------------

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
values() { awk -v k="$1" -v key="$2" '$1 == k && $3 == key { print $4 }' "$results"; }
med() { values "$1" "$2" | median; }

xvfb_start
start_sound_server
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "bench: $runs runs of each program, $idle_s s idle, $count_s s countdown; sound server: $SOUND" >&2

# One start of each, not counted, so both find their libraries in the page cache.
for exe in "$bare_exe" "$quiz_exe"; do
  "$exe" >/dev/null 2>&1 &
  PROG_PID=$!
  sleep 2
  stop_pid "$PROG_PID"; PROG_PID=""
done

for n in $(seq "$runs"); do
  echo "bench: run $n of $runs" >&2
  # Alternate the order so that a drift in the machine's load hits both alike.
  if [ $((n % 2)) = 1 ]; then
    measure bare "$bare_exe" "$n"; measure quiz "$quiz_exe" "$n"
  else
    measure quiz "$quiz_exe" "$n"; measure bare "$bare_exe" "$n"
  fi
done
# More starts for the launch figure alone: each program is started, its splash
# timed and the program stopped, taken in turn. Here bench/firstpaint.py
# watches instead of xev: besides the map, it sees the splash's first paint
# (X's DAMAGE extension), which is what the pupil sees. A window is mapped
# before it is drawn, and Qt's first use of accessibility (a session-bus
# look-up, several ms where there is no bus) falls before the bare window's
# first paint but after its map, while the splash's children are shown, and
# so reach it, before the splash is mapped.
launch_only() {
  local kind=$1 exe=$2 n=$3 log=$work/paint.log t0 line tmap tpaint
  : >"$log"
  python3 "$here/firstpaint.py" >"$log" &
  PAINT_PID=$!
  renice -n -10 -p "$PAINT_PID" >/dev/null 2>&1 || true
  until grep -q '^ready' "$log"; do
    kill -0 "$PAINT_PID" 2>/dev/null ||
      { echo "bench: bench/firstpaint.py cannot watch the display (it needs python3 and libxdamage1)" >&2; exit 1; }
    sleep 0.02
  done
  t0=$EPOCHREALTIME
  "$exe" >/dev/null 2>&1 &
  PROG_PID=$!
  line=$(wait_paint "$log" 30) || { echo "bench: no splash painted by $kind" >&2; exit 1; }
  read -r tmap tpaint <<<"$line"
  echo "$kind $n launch_ms $(awk -v a="$t0" -v b="$tmap" 'BEGIN { printf "%.1f", (b - a) * 1000 }')" >>"$results"
  echo "$kind $n paint_ms $(awk -v a="$t0" -v b="$tpaint" 'BEGIN { printf "%.1f", (b - a) * 1000 }')" >>"$results"
  sleep 0.3
  stop_pid "$PROG_PID"; PROG_PID=""
  stop_pid "$PAINT_PID"; PAINT_PID=""
}

# Waits (up to $2 s) for the first mapped window's first paint in a
# firstpaint.py log; prints "map-time paint-time".
wait_paint() {
  local log=$1 deadline=$(($(now_us) + $2 * 1000000)) line
  while [ "$(now_us)" -lt "$deadline" ]; do
    line=$(awk '$1 == "map" && !win { win = $3; t = $2 } $1 == "paint" && win && $3 == win { print t, $2; exit }' "$log")
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.02
  done
  return 1
}

launches=${LAUNCHES:-20}
echo "bench: $launches more starts of each, timing the splash only" >&2
for n in $(seq "$launches"); do
  if [ $((n % 2)) = 1 ]; then
    launch_only bare "$bare_exe" "$n"; launch_only quiz "$quiz_exe" "$n"
  else
    launch_only quiz "$quiz_exe" "$n"; launch_only bare "$bare_exe" "$n"
  fi
done
# The launch figure counts every start: the full runs' and these.
for kind in bare quiz; do
  values "$kind" splash_ms | awk -v k="$kind" '{ print k, "full", "launch_ms", $1 }' >>"$results"
done

load_mid=$(cut -d' ' -f1-3 /proc/loadavg)

if [ "$only" = all ]; then
# Sound is loaded with the first cue: what that first play() costs, each time
# in a fresh process, and the reading of the other cues right after it.
echo "bench: first cue ($runs fresh processes)" >&2
for n in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen "$first_cue_exe" 2>/dev/null | awk -v n="$n" '{ printf "quiz %s %s %.1f\n", n, $1, $2 / 1000 }' >>"$results"
done

echo "bench: handlers (QBENCHMARK, median of 5)" >&2
QT_QPA_PLATFORM=offscreen "$handlers_exe" -median 5 -o "$work/handlers.csv,csv" -o "$work/handlers.txt,txt" \
  >/dev/null 2>&1 || { echo "bench: bench_handlers failed" >&2; grep -E 'FAIL|Loc' "$work/handlers.txt" >&2; exit 1; }
echo "bench: progress record (bench_record)" >&2
(cd "$work" && QT_QPA_PLATFORM=offscreen "$record_exe" >"$work/record.txt" 2>/dev/null) \
  || echo "bench: bench_record failed" >&2
echo "bench: results window (bench_results)" >&2
(cd "$work" && QT_QPA_PLATFORM=offscreen "$results_exe" >"$work/results-window.txt" 2>/dev/null) \
  || echo "bench: bench_results failed" >&2
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- The table ----------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2fx", a / b; else print "-" }'; }
verdict() { [ "$1" = 1 ] && echo "met" || echo "MISSED"; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 <= b + 0) ? 1 : 0 }'; }

q_splash=$(med quiz launch_ms) b_splash=$(med bare launch_ms)
q_paint=$(med quiz paint_ms) b_paint=$(med bare paint_ms)
q_main=$(med quiz main_ms) b_main=$(med bare main_ms)
q_rss=$(med quiz rss_mib) b_rss=$(med bare rss_mib)
q_idle=$(med quiz idle_pct) b_idle=$(med bare idle_pct)
q_steady=$(med quiz steady_pct) b_steady=$(med bare steady_pct)
q_count=$(med quiz countdown_pct)

echo "## Performance figures"
echo
echo "Machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo);" \
     "load average (1/5/15 min) $load_before at the start, $load_mid after the windows, $load_after at the end."
echo "Runs: $runs of each program, medians; sound server: $SOUND; Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6)."
echo "Command: RUNS=$runs IDLE_SECONDS=$idle_s COUNTDOWN_SECONDS=$count_s LAUNCHES=$launches BENCH_ONLY=$only bench/run.sh $build"
echo
echo "| Figure | Quiz | Bare Qt window | Ratio | Target | |"
echo "|---|---:|---:|---:|---|---|"
echo "| Launch to splash painted, what the pupil sees ($launches starts each) | $q_paint ms | $b_paint ms | $(ratio "$q_paint" "$b_paint") | within 1.15x the bare window | $(verdict "$(le "$q_paint" "$(awk -v b="$b_paint" 'BEGIN{print b*1.15}')")") |"
echo "| Launch to splash mapped, not yet drawn ($((runs + launches)) starts each) | $q_splash ms | $b_splash ms | $(ratio "$q_splash" "$b_splash") | (no target) | |"
echo "| Click on splash to main window mapped | $q_main ms | $b_main ms | $(ratio "$q_main" "$b_main") | within 50 ms | $(verdict "$(le "$q_main" 50)") |"
echo "| CPU time from the click to 2 s after the main window | $(med quiz click_cpu_ms) ms | $(med bare click_cpu_ms) ms | $(ratio "$(med quiz click_cpu_ms)" "$(med bare click_cpu_ms)") | (no target) | |"
echo "| VmRSS 2 s after the main window | $q_rss MiB | $b_rss MiB | $(ratio "$q_rss" "$b_rss") | at most 1.3x | $(verdict "$(le "$q_rss" "$(awk -v b="$b_rss" 'BEGIN{print b*1.3}')")") |"
echo "| VmRSS after the countdown (sound loaded by the start button's cue) | $(med quiz rss_sound_mib) MiB | $b_rss MiB | $(ratio "$(med quiz rss_sound_mib)" "$b_rss") | (no target) | |"
echo "| First cue in a fresh process: sound module, Qt Multimedia, server, the cue | $(med quiz first_cue_us) ms | | | (no target) | |"
echo "| The other six cues read, right after the first | $(med quiz other_cues_us) ms | | | (no target) | |"
echo "| CPU, first ${idle_s} s after the main window | $q_idle % ($(med quiz idle_ticks) ticks, $(med quiz idle_wakeups) wakeups/s) | $b_idle % ($(med bare idle_ticks) ticks, $(med bare idle_wakeups) wakeups/s) | | 0.0 % | $(verdict "$(le "$q_idle" 0.049)") |"
echo "| CPU idle, ${idle_s} s from 2 s after the main window | $q_steady % ($(med quiz steady_ns_pct) % by schedstat, $(med quiz steady_wakeups) wakeups/s) | $b_steady % ($(med bare steady_ns_pct) %, $(med bare steady_wakeups) wakeups/s) | | 0.0 % | $(verdict "$(le "$q_steady" 0.049)") |"
echo "| CPU during ${count_s} s of countdown | $q_count % ($(med quiz countdown_ticks) ticks, $(med quiz countdown_wakeups) wakeups/s) | $b_steady % (idle) | | under 0.5 % | $(verdict "$(awk -v a="$q_count" 'BEGIN{print (a < 0.5) ? 1 : 0}')") |"
# The four handlers with a target; the other rows show what lies behind them.
[ "$only" = all ] && awk -F, '{
  gsub(/"/, "")
  name = $1 ($2 != "" ? " (" $2 ")" : "")
  us = $4 * 1000
  if ($1 ~ /^(keypadPress|newQuestion|judgedAnswer|judgedAnswerRecorded|scratchPadDot)$/)
    printf "| Handler: %s | %.1f µs | | | under 1000 µs | %s |\n", name, us, (us < 1000 ? "met" : "MISSED")
  else
    printf "| Handler: %s | %.1f µs | | | (no target) | |\n", name, us
}' "$work/handlers.csv"
if [ "$only" = all ]; then
  echo
  echo "Progress record (bench_record: the board's call, one answer's commit on the writer thread, the CSV export):"
  sed 's/^/  /' "$work/record.txt"
  echo
  echo "Results window (bench_results, offscreen):"
  sed 's/^/  /' "$work/results-window.txt"
fi
echo
echo "Clock seen running in each countdown: $(values quiz clock_runs | tr '\n' ' ')"
echo "Window sizes mapped (splash,main): quiz $(values quiz sizes | sort -u | tr '\n' ' '); bare $(values bare sizes | sort -u | tr '\n' ' ')"
echo
echo "Per run:"
for key in paint_ms launch_ms splash_ms main_ms click_cpu_ms rss_mib rss_sound_mib first_cue_us other_cues_us idle_pct steady_pct steady_ns_pct countdown_pct; do
  printf '  %-14s quiz: %-40s bare: %s\n' "$key" "$(values quiz "$key" | tr '\n' ' ')" "$(values bare "$key" | tr '\n' ' ')"
done
echo
cat "$work/threads.txt"
