#!/usr/bin/env bash
# The faults a school computer throws at the program, each with the real
# program on a private Xvfb: bad or missing sound files, no sound server, no
# browser, a read-only program folder, no HOME or XDG_RUNTIME_DIR, the window
# closed mid-test or mid-farewell, a prompt closed by its own window, and two
# copies at once. In every case the program must neither crash nor hang nor
# show a window the design does not have.
#   faults.sh PROGRAM WM_DELETE_HELPER [SCENARIO...]
set -uo pipefail
exe=$(realpath "$1")
wm_delete=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
source "$here/faults-lib.sh"

work=$(mktemp -d)
# The read-only scenario runs the program as an ordinary user, who must reach
# its copy and the sanitizer's suppressions in here.
chmod 755 "$work"
cleanup() {
  release_display
  xvfb_stop
  stop_pulse
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start
hold_display || exit 1
# No sound server unless a scenario starts one: none is looked for, and none
# is spawned behind the test's back.
quiet_sound_client
unset BROWSER
# In a sanitized build the program's exit status carries LeakSanitizer's
# verdict. Qt's D-Bus thread leaves libdbus's read buffer behind at exit
# (memcheck shows the same block, allocated and lost inside libdbus alone);
# that is not ours to free.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
APP_LOG="$work/program.log"

sounds=$(dirname "$exe")
cues=(klk.wav fin.wav new.wav yes.wav no.wav bye.wav goodbye.wav)
bye_ms=$(wav_ms_present "$sounds/bye.wav")

# program_folder KIND: a copy of the program in a fresh folder, with the cues
# beside it as KIND says; prints the folder.
program_folder() {
  local dir
  dir=$(mktemp -d "$work/folder.XXXX")
  chmod 755 "$dir"
  cp "$exe" "$sounds/column-arithmetic-quiz-sound.so" "$dir/"
  local cue
  for cue in "${cues[@]}"; do
    case $1 in
      intact) cp "$sounds/$cue" "$dir/$cue" ;;
      missing) ;;
      empty) : >"$dir/$cue" ;;
      # The header says the whole clip; only 60% of the samples follow it.
      truncated)
        local data=$(($(stat -c %s "$sounds/$cue") - 44))
        data=$((data * 6 / 10 / 2 * 2))
        head -c $((44 + data)) "$sounds/$cue" >"$dir/$cue" ;;
      cut-in-header) head -c 30 "$sounds/$cue" >"$dir/$cue" ;;
      float) sox "$sounds/$cue" -e floating-point -b 32 "$dir/$cue" ;;
    esac
  done
  echo "$dir"
}

# quiz_runs NAME: a question is asked and answered, and nothing but the board
# is on show.
quiz_runs() {
  ask_question "$1"
  check "$1: a keypad digit lands in the answer" act_until_region_changes "$RG_R1" 10 click "$PX_KEY7"
  check "$1: the answer is judged" act_until_region_changes "$RG_IMHY" 10 click "$PX_COM2"
  check "$1: no window beyond the board" only_main_window
}

# ask_question NAME: Com1 counts a question and lays it out; ASKED counts
# the questions.
ask_question() {
  check "$1: a question is counted" act_until_region_changes "$RG_QNO" 10 click "$PX_COM1"
  check "$1: its digits are laid out" region_not_blank "$RG_N1"
  ASKED=$((ASKED + 1))
}

# to_prompt: the rest of the test's ten questions and one press of Com1 past
# the last bring the end-of-test prompt; sets PROMPT.
to_prompt() {
  local _
  for _ in $(seq $((11 - ASKED))); do click "$PX_COM1"; done
  PROMPT=$(wait_for_prompt 10)
}

prompt_and_board_only() {
  [ "$(shown_windows | wc -l)" -eq 2 ] && shown_windows | grep -qx "[0-9]*x[0-9]* $PROMPT_TITLE"
}

# farewell_by NAME CLIP_MS ACTION...: at the end-of-test prompt the action
# answers "no"; the program must end once "bye" has played, within about a
# second of the clip's length, and with status 0.
farewell_by() {
  local name=$1 clip=$2 took
  shift 2
  if ! to_prompt; then
    fail "$name: the end-of-test prompt appears"
    return
  fi
  check "$name: the prompt and the board are all that is on show" prompt_and_board_only
  # The action may put off the moment of its "no" (FAREWELL_START).
  FAREWELL_START=$(now_ms)
  "$@"
  if took=$(wait_for_end "$APP_PID" 15 "$FAREWELL_START"); then
    echo "     farewell took $took ms; bye clip $clip ms"
    check "$name: the farewell waits for bye" [ "$took" -ge "$clip" ]
    check "$name: the program ends within a second of bye" [ "$took" -le $((clip + 1000)) ]
  else
    fail "$name: the program ends after the farewell"
  fi
  exit_status "$APP_PID"
  check "$name: exit status 0" [ $? -eq 0 ]
}

# The prompt opens with the focus on "yes"; the tab key moves it to "no",
# whatever language the buttons speak, and the space bar presses it.
answer_no_by_key() {
  xdotool windowfocus "$PROMPT"
  xdotool key Tab
  FAREWELL_START=$(now_ms)
  xdotool key space
}

close_prompt_window() { "$wm_delete" "$PROMPT"; }

# starts NAME COMMAND...: the program starts and its board appears.
starts() {
  local name=$1
  shift
  ASKED=0
  launch "$@"
  if to_main_window 30; then
    pass "$name: starts and shows the board"
  else
    fail "$name: starts and shows the board"
    exit_status "$APP_PID"
    return 1
  fi
}

# ends_when_closed NAME: closing the board ends the program at once.
ends_when_closed() {
  local start took
  start=$(now_ms)
  "$wm_delete" "$MAIN"
  if took=$(wait_for_end "$APP_PID" 10 "$start"); then
    echo "     ended $took ms after the close"
    check "$1: closing the board ends the program at once" [ "$took" -le 1000 ]
  else
    fail "$1: closing the board ends the program"
  fi
  exit_status "$APP_PID"
  check "$1: exit status 0" [ $? -eq 0 ]
}

# --- Sound files and sound servers ----------------------------------------------

# sound_files KIND CLIP_MS: with the cues as KIND says, the quiz runs and the
# farewell lasts as long as the clip; "present" for a clip as long as the
# samples in the folder's bye.wav.
sound_files() {
  local dir clip=$2
  dir=$(program_folder "$1")
  [ "$clip" = present ] && clip=$(wav_ms_present "$dir/bye.wav")
  starts "sound files $1" "$dir/$(basename "$exe")" || return
  quiz_runs "sound files $1"
  farewell_by "sound files $1" "$clip" answer_no_by_key
}

scenario_sounds_missing() { sound_files missing "$bye_ms"; }
scenario_sounds_empty() { sound_files empty 0; }
scenario_sounds_truncated() { sound_files truncated present; }
scenario_sounds_cut_in_header() { sound_files cut-in-header 0; }
scenario_sounds_float() { sound_files float 0; }

# with_sound_server NAME CLIP_MS: quiz and farewell with whatever sound
# server the caller set up.
with_sound_server() {
  local dir
  dir=$(program_folder intact)
  starts "$1" "$dir/$(basename "$exe")" || return
  quiz_runs "$1"
  farewell_by "$1" "$2" answer_no_by_key
}

scenario_no_sound_server() { with_sound_server "no sound server" "$bye_ms"; }
scenario_sound_server_nowhere() {
  PULSE_SERVER=unix:$work/nowhere/native with_sound_server "PULSE_SERVER pointing nowhere" "$bye_ms"
}

scenario_sound_server_without_output() {
  have_pulseaudio || return
  start_pulse || { fail "a sound server without any output starts"; return; }
  with_sound_server "sound server without any output" "$bye_ms"
  stop_pulse
}

# on_null_sink NAME: a private server with an output, the program started
# beside intact cues and a question asked; false (server stopped) if not.
on_null_sink() {
  have_pulseaudio || return 1
  start_pulse -L module-null-sink || { fail "$1: the sound server starts"; return 1; }
  local dir
  dir=$(program_folder intact)
  starts "$1" "$dir/$(basename "$exe")" || { stop_pulse; return 1; }
  ask_question "$1"
}

# The cues do reach a working server; the other cases are measured against it.
scenario_sound_server_with_output() {
  local name="sound server with an output"
  on_null_sink "$name" || return
  check "$name: the cue is played on the server" test -n "$(pactl list short sink-inputs)"
  quiz_runs "$name"
  farewell_by "$name" "$bye_ms" answer_no_by_key
  stop_pulse
}

scenario_sound_server_goes_away() {
  local name="sound server gone mid-test"
  on_null_sink "$name" || return
  stop_pulse
  quiz_runs "$name"
  farewell_by "$name" "$bye_ms" answer_no_by_key
}

# --- The notes link without a browser ------------------------------------------

# notes_link NAME: clicking the link shows nothing and the quiz goes on.
notes_link() {
  local name=$1
  shift
  starts "$name" "$@" || return
  click "$PX_LABEL9"
  sleep 1
  check "$name: the program is still running" kill -0 "$APP_PID"
  check "$name: no dialog, no window beyond the board" only_main_window
  quiz_runs "$name"
  ends_when_closed "$name"
}

scenario_no_browser() {
  mkdir -p "$work/empty-bin"
  notes_link "no browser, no xdg-open" env -u BROWSER PATH="$work/empty-bin" "$exe"
}

scenario_browser_missing() {
  notes_link "BROWSER naming no program" env BROWSER="$work/no-such-browser" "$exe"
}

# fake_opener DIR LAST_LINE: an xdg-open in DIR that notes its pid in DIR/ran
# and then runs the shell line given.
fake_opener() {
  mkdir -p "$1"
  printf '#!/bin/sh\necho "$$" >>"%s/ran"\n%s\n' "$1" "$2" >"$1/xdg-open"
  chmod +x "$1/xdg-open"
}

scenario_xdg_open_fails() {
  local bin=$work/failing-bin name="xdg-open failing"
  fake_opener "$bin" "exit 3"
  notes_link "$name" env -u BROWSER PATH="$bin:/usr/bin:/bin" "$exe"
  check "$name: the click reached xdg-open" test -s "$bin/ran"
}

scenario_xdg_open_hangs() {
  local bin=$work/hanging-bin name="xdg-open never returning"
  fake_opener "$bin" "exec sleep 30"
  notes_link "$name" env -u BROWSER PATH="$bin:/usr/bin:/bin" "$exe"
  check "$name: the click reached xdg-open" test -s "$bin/ran"
  [ -s "$bin/ran" ] || return 0
  local opener
  while read -r opener; do kill "$opener" 2>/dev/null; done <"$bin/ran"
}

# --- The program's surroundings --------------------------------------------------

# cannot_write DIR [PREFIX...]: the program's user, run through the prefix,
# cannot write into DIR.
cannot_write() {
  local dir=$1
  shift
  ! "$@" test -w "$dir"
}

scenario_read_only_folder() {
  local dir name="read-only program folder" as=()
  dir=$(program_folder intact)
  chmod -R a-w "$dir"
  # root writes through any permission bits; run as an ordinary user then.
  if [ "$(id -u)" -eq 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  fi
  check "$name: the folder cannot be written to" cannot_write "$dir" "${as[@]}"
  starts "$name" "${as[@]}" "$dir/$(basename "$exe")" || return
  check "$name: the program runs as a user other than root" [ "$(ps -o uid= -p "$APP_PID" | tr -d ' ')" != 0 ]
  quiz_runs "$name"
  farewell_by "$name" "$bye_ms" answer_no_by_key
}

scenario_no_home() {
  starts "HOME unset" env -u HOME "$exe" || return
  quiz_runs "HOME unset"
  ends_when_closed "HOME unset"
}

scenario_no_runtime_dir() {
  starts "XDG_RUNTIME_DIR unset" env -u XDG_RUNTIME_DIR "$exe" || return
  quiz_runs "XDG_RUNTIME_DIR unset"
  ends_when_closed "XDG_RUNTIME_DIR unset"
}

# --- Closing windows ---------------------------------------------------------------

# Picks a number of minutes and starts the countdown; true once it ticks.
start_countdown() {
  click "$PX_CO4"
  sleep 0.5
  xdotool key Down Return
  sleep 0.3
  act_until_region_changes "$RG_CLOCK" 5 click "$PX_START"
}

scenario_close_during_countdown() {
  local name="closed during the countdown" start took prompt_seen=0
  starts "$name" "$exe" || return
  check "$name: the countdown runs" start_countdown
  check "$name: no window beyond the board" only_main_window
  start=$(now_ms)
  "$wm_delete" "$MAIN"
  while kill -0 "$APP_PID" 2>/dev/null && [ $(($(now_ms) - start)) -lt 5000 ]; do
    shown_windows | grep -q "$PROMPT_TITLE" && prompt_seen=1
    sleep 0.02
  done
  took=$(($(now_ms) - start))
  echo "     ended $took ms after the close"
  check "$name: the program ends at once" [ "$took" -le 1000 ]
  check "$name: no prompt is shown" [ "$prompt_seen" -eq 0 ]
  exit_status "$APP_PID"
  check "$name: exit status 0" [ $? -eq 0 ]
}

close_board_during_bye() {
  answer_no_by_key
  sleep 0.3
  "$wm_delete" "$MAIN"
}

scenario_close_during_farewell() {
  local name="closed during the farewell"
  starts "$name" "$exe" || return
  ask_question "$name"
  farewell_by "$name" "$bye_ms" close_board_during_bye
}

# While a prompt is open the board takes no close: the prompt stays and its
# answer decides.
close_board_then_answer_no() {
  local name="board closed under the prompt"
  "$wm_delete" "$MAIN"
  sleep 0.5
  check "$name: the program is still running" kill -0 "$APP_PID"
  check "$name: the prompt is still open" prompt_and_board_only
  FAREWELL_START=$(now_ms)
  answer_no_by_key
}

scenario_close_board_under_prompt() {
  local name="board closed under the prompt"
  starts "$name" "$exe" || return
  ask_question "$name"
  farewell_by "$name" "$bye_ms" close_board_then_answer_no
}

scenario_prompt_closed() {
  local name="prompt closed by its window"
  starts "$name" "$exe" || return
  ask_question "$name"
  farewell_by "$name" "$bye_ms" close_prompt_window
}

# --- Two copies at once ----------------------------------------------------------

# use_window PID ID: the copy and its board that clicks and looks go to,
# raised above the other.
use_window() {
  APP_PID=$1 MAIN=$2
  xdotool windowraise "$MAIN"
  read -r MX MY < <(window_origin "$MAIN")
}

scenario_second_instance() {
  local name="two copies" first second splash1 splash2 main1 main2
  launch "$exe"
  first=$APP_PID
  launch "$exe"
  second=$APP_PID
  APP_PID=$first splash1=$(wait_for_window 452x314 30)
  APP_PID=$second splash2=$(wait_for_window 452x314 30)
  check "$name: both show their splash" [ -n "$splash1" -a -n "$splash2" ]
  # Both splashes sit at the screen's centre; each main window covers the
  # other copy's splash, so each is raised before it is clicked.
  APP_PID=$first
  to_main_window 30 && main1=$MAIN
  APP_PID=$second
  to_main_window 30 && main2=$MAIN
  check "$name: both show their board" [ -n "${main1:-}" -a -n "${main2:-}" ]
  check "$name: the first shows nothing else" only_main_window "$first"
  check "$name: the second shows nothing else" only_main_window "$second"
  if [ -z "${main1:-}" ] || [ -z "${main2:-}" ]; then
    kill "$first" "$second" 2>/dev/null
    return
  fi

  use_window "$first" "$main1"
  ask_question "$name, first"
  use_window "$second" "$main2"
  check "$name: the second's board is untouched" region_blank "$RG_N1"
  use_window "$first" "$main1"
  ends_when_closed "$name, first closed"
  use_window "$second" "$main2"
  ask_question "$name, second"
  ends_when_closed "$name, second closed"
}

all=(sounds_missing sounds_empty sounds_truncated sounds_cut_in_header sounds_float
     no_sound_server sound_server_nowhere sound_server_without_output sound_server_with_output
     sound_server_goes_away no_browser browser_missing xdg_open_fails xdg_open_hangs
     read_only_folder no_home no_runtime_dir close_during_countdown close_during_farewell
     close_board_under_prompt prompt_closed second_instance)
[ $# -gt 0 ] && all=("$@")
for scenario in "${all[@]}"; do
  echo "--- $scenario"
  "scenario_$scenario"
  # A scenario that left its program running has hung somewhere.
  if [ -n "${APP_PID:-}" ] && kill -0 "$APP_PID" 2>/dev/null; then
    fail "$scenario: the program ended"
    kill "$APP_PID" 2>/dev/null
  fi
done
if [ "$FAILED" -gt 0 ]; then
  echo "--- program output"
  cat "$APP_LOG"
fi
summary
