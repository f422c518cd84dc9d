# What the fault tests share on top of xvfb-lib.sh: the program started with a
# chosen environment, the board clicked as a pupil clicks it, the screen read
# back, the windows on show listed, and the time the program takes to end.
# Source it after xvfb-lib.sh.

# Where the board's controls are, in pixels of the main window's client area.
readonly PX_COM1="222 440"       # new question
readonly PX_COM2="552 451"       # submit the answer
readonly PX_KEY7="496 156"       # keypad key "7" (C0)
readonly PX_START="694 153"      # Comm1(0)
readonly PX_CO4="508 65"         # the minutes list
readonly PX_LABEL9="150 484"     # the notes link
readonly PX_LABEL10="802 204"    # opens the scratch pad
readonly PX_IMAGE2="164 203"     # closes the scratch pad
# Regions "x y w h" of the client area that change when the board reacts.
readonly RG_N1="312 145 26 60"    # units digit of the upper operand
readonly RG_R1="312 325 26 60"    # units digit of the answer
readonly RG_IMHY="203 24 68 74"   # the big right/wrong picture
readonly RG_QNO="718 240 50 50"   # the question number
readonly RG_CLOCK="785 125 150 55" # minutes and seconds of the countdown
readonly RG_PAD="300 150 300 200" # a patch of the scratch pad
readonly PROMPT_TITLE="Narvo Kelim's Math"

# An X server resets when its last client leaves, and a client that knocks
# during the reset is turned away; a program turned away aborts. Every xdotool
# call is a client that comes and goes, so one client stays connected for the
# whole test and the server never resets. Sets DISPLAY_HOLDER.
hold_display() {
  local _
  for _ in 1 2 3 4 5; do
    xdotool sleep 86400 >/dev/null 2>&1 &
    DISPLAY_HOLDER=$!
    sleep 0.2
    kill -0 "$DISPLAY_HOLDER" 2>/dev/null && return 0
  done
  echo "could not hold the display open" >&2
  return 1
}

release_display() {
  [ -n "${DISPLAY_HOLDER:-}" ] && kill "$DISPLAY_HOLDER" 2>/dev/null
  DISPLAY_HOLDER=
  return 0
}

PASSED=0
FAILED=0
pass() { echo "PASS $*"; PASSED=$((PASSED + 1)); }
fail() { echo "FAIL $*"; FAILED=$((FAILED + 1)); }
# check NAME COMMAND...: passes when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
summary() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}

# quiet_sound_client: the program finds no sound server and starts none, as on
# a school computer without one; the client's settings go in $work.
quiet_sound_client() {
  printf 'autospawn = no\n' >"$work/pulse-client.conf"
  export PULSE_CLIENTCONFIG="$work/pulse-client.conf"
  unset PULSE_SERVER
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# launch COMMAND...: starts the program in the background (its output in
# $APP_LOG) and sets APP_PID. Every way of starting it here ends in an exec,
# so the pid is the one the program's windows carry.
launch() {
  "$@" >>"${APP_LOG:-/dev/null}" 2>&1 &
  APP_PID=$!
}

# Clicks the splash of $APP_PID away and waits for the main window; sets MAIN,
# MX and MY (its client area's origin on the screen). $1: seconds allowed for
# each window to appear.
to_main_window() {
  local limit=${1:-30} splash sx sy
  splash=$(wait_for_window 452x314 "$limit") || { echo "no splash window" >&2; return 1; }
  read -r sx sy < <(window_origin "$splash")
  xdotool windowraise "$splash"
  xdotool mousemove $((sx + 100)) $((sy + 200)) click 1
  MAIN=$(wait_for_window 971x533 "$limit") || { echo "no main window" >&2; return 1; }
  read -r MX MY < <(window_origin "$MAIN")
}

# click "X Y": a left click at a point of the main window's client area.
click() {
  local x y
  read -r x y <<<"$1"
  xdotool mousemove $((MX + x)) $((MY + y)) click 1
}

# region_shot "X Y W H" FILE: that part of the main window as a PNG.
region_shot() {
  local x y w h
  read -r x y w h <<<"$1"
  import -window root -crop "${w}x${h}+$((MX + x))+$((MY + y))" +repage "$2" 2>/dev/null
}

# How many pixels of two same-sized PNGs differ.
pixels_differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# region_not_blank "X Y W H": something is drawn on that white part of the
# board (a digit covers well over a hundred pixels).
region_not_blank() {
  local shot blank w h differing
  read -r _ _ w h <<<"$1"
  shot=$(mktemp --suffix=.png) blank=$(mktemp --suffix=.png)
  region_shot "$1" "$shot"
  convert -size "${w}x${h}" xc:white "$blank"
  differing=$(pixels_differing "$shot" "$blank")
  rm -f "$shot" "$blank"
  [ "$differing" -gt 100 ]
}

region_blank() { ! region_not_blank "$1"; }

# act_until_region_changes "X Y W H" SECONDS ACTION...: runs the action, then
# waits until the region looks different from before it (a drawn digit or
# picture changes well over a hundred pixels).
act_until_region_changes() {
  local region=$1 limit=$2 before after
  shift 2
  before=$(mktemp --suffix=.png) after=$(mktemp --suffix=.png)
  region_shot "$region" "$before"
  "$@"
  local deadline=$((SECONDS + limit)) changed=1
  while [ $SECONDS -lt $deadline ]; do
    region_shot "$region" "$after"
    if [ "$(pixels_differing "$before" "$after")" -gt 100 ]; then
      changed=0
      break
    fi
    sleep 0.1
  done
  rm -f "$before" "$after"
  return $changed
}

# The program's windows on show, one "WxH title" a line, sorted.
shown_windows() {
  local pid=${1:-$APP_PID} id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    echo "$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}') $(xdotool getwindowname "$id" 2>/dev/null)"
  done | sort -u
}

# only_main_window [PID]: the main window and nothing else is on show.
only_main_window() {
  [ "$(shown_windows "${1:-$APP_PID}")" = "971x533 $QUIZ_MAIN_TITLE" ]
}

# Prints the ids of the visible windows of process $1 titled exactly $2.
windows_titled() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] && echo "$id"
  done
  return 0
}

# Waits up to $1 seconds for the end-of-test prompt of $APP_PID; prints its id.
wait_for_prompt() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(windows_titled "$APP_PID" "$PROMPT_TITLE" | head -n1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; prints the milliseconds from
# $3 (a now_ms reading) to the moment its end was seen.
wait_for_end() {
  local pid=$1 deadline=$((SECONDS + $2)) start=$3
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.01
  done
  echo $(($(now_ms) - start))
}

# The status the program ended with; 255 when it is still running (it is then
# killed, so that one stuck scenario does not hold up the rest).
exit_status() {
  local pid=$1 status=0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 255
  fi
  wait "$pid" 2>/dev/null || status=$?
  return $status
}

# start_pulse [-L MODULE]...: a private PulseAudio with the given modules,
# in a folder of its own; sets PULSE_PID and PULSE_SERVER.
start_pulse() {
  local dir
  dir=$(mktemp -d)
  HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disallow-exit --disable-shm=yes \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" "$@" \
    >"$dir/log" 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER=unix:$dir/native
  local _
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "PulseAudio did not start" >&2
  stop_pulse
  return 1
}

stop_pulse() {
  [ -n "${PULSE_PID:-}" ] || return 0
  kill "$PULSE_PID" 2>/dev/null
  wait "$PULSE_PID" 2>/dev/null
  rm -rf "$(dirname "${PULSE_SERVER#unix:}")"
  PULSE_PID=
  unset PULSE_SERVER
}

have_pulseaudio() {
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null && return 0
  echo "SKIP: pulseaudio or pactl not installed"
  return 1
}

# Length in milliseconds of the samples a canonical 44-byte-header PCM file
# really holds, whatever its header claims.
wav_ms_present() {
  local file=$1 rate channels bits size
  rate=$(od -An -t u4 -j 24 -N 4 "$file" | tr -d ' ')
  channels=$(od -An -t u2 -j 22 -N 2 "$file" | tr -d ' ')
  bits=$(od -An -t u2 -j 34 -N 2 "$file" | tr -d ' ')
  size=$(stat -c %s "$file")
  echo $(((size - 44) / (channels * bits / 8) * 1000 / rate))
}
