#!/usr/bin/env bash
# The Debian package as a school would get it: built by CPack, its control
# data, its files, and the program started from the unpacked package through
# its launcher, reading its cues from its own folder.
#   deb_package.sh CPACK CPackConfig.cmake
set -euo pipefail
cpack=$1 config=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${WATCH_PID:-}" ] && kill "$WATCH_PID" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failures=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
finish() { echo "$passed passed, $failures failed"; [ "$failures" -eq 0 ]; exit; }

"$cpack" -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; finish; }
deb=$(find "$work/out" -maxdepth 1 -name 'column-arithmetic-quiz_*.deb' | head -n1)
[ -n "$deb" ] && pass "package built: $(basename "$deb")" || { fail "no .deb"; finish; }

# --- control data ---------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = column-arithmetic-quiz ] && pass "package name" || fail "package name"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "The Column Arithmetic Quiz team <team@example.org>" ] \
  && pass "maintainer $maintainer" || fail "maintainer '$maintainer'"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
needed="libqt6widgets6 libqt6gui6 libqt6core6 libqt6multimedia6 libqt6sql6 libpulse0 libxcb1 libpq5 libsqlite3-0 qt6-qpa-plugins fonts-liberation2 fonts-noto-core qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql"
# dpkg-shlibdeps, where it is installed, adds the C and C++ run-time libraries.
allowed="$needed libc6 libgcc-s1 libstdc++6"
missing="" extra=""
for p in $needed; do grep -qx "$p" <<<"$names" || missing="$missing $p"; done
for p in $names; do [[ " $allowed " == *" $p "* ]] || extra="$extra $p"; done
[ -z "$missing" ] && pass "Depends has every run-time package" || fail "Depends lacks:$missing ($depends)"
[ -z "$extra" ] && pass "Depends has nothing else" || fail "Depends has more:$extra ($depends)"

# --- files ----------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
program_dir=$root/usr/lib/column-arithmetic-quiz
launcher=$root/usr/bin/column-arithmetic-quiz
[ -x "$program_dir/column-arithmetic-quiz" ] && pass "binary in the program's folder" || fail "no binary in $program_dir"
[ -x "$launcher" ] && pass "launcher in bin" || fail "no launcher"
cues="klk fin new yes no bye goodbye"
absent=""
for cue in $cues; do [ -f "$program_dir/$cue.wav" ] || absent="$absent $cue.wav"; done
[ -z "$absent" ] && pass "seven cues beside the binary" || fail "cues missing beside the binary:$absent"
desktop=$root/usr/share/applications/org.example.ColumnArithmeticQuiz.desktop
metainfo=$root/usr/share/metainfo/org.example.ColumnArithmeticQuiz.metainfo.xml
[ -f "$root/usr/share/icons/hicolor/48x48/apps/column-arithmetic-quiz.png" ] && pass "icon in the hicolor theme" || fail "no icon"
[ -f "$root/usr/share/doc/column-arithmetic-quiz/copyright" ] && pass "copyright" || fail "no copyright"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) && pass "desktop entry valid" || fail "desktop entry: $out"
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) && pass "metainfo valid" || fail "metainfo: $out"
fi

# --- the unpacked program, started through its launcher --------------------
# Every read of a file in the program's folder is logged by name. Opening a file
# to change its time is no read, so only the program's reads show.
inotifywait -m -e access --format '%f' "$program_dir" >"$work/reads" 2>"$work/watch.log" &
WATCH_PID=$!
for _ in $(seq 100); do grep -q "Watches established" "$work/watch.log" && break; sleep 0.1; done

xvfb_start
APP_LOG=$work/app.log
start_program_to_main_window "$launcher" || { cat "$APP_LOG"; fail "main window"; finish; }
main=$MAIN_WINDOW
pass "main window from the launcher"
APP_PID=$(xdotool getwindowpid "$main") # the launcher's own process, by now the binary
[ "$(readlink -f "/proc/$APP_PID/exe")" = "$(readlink -f "$program_dir/column-arithmetic-quiz")" ] \
  && pass "the launcher runs the binary in the program's folder" || fail "running $(readlink -f "/proc/$APP_PID/exe")"

# Waits up to 10 s for the file $1 to be read after line $2 of the log.
read_after() {
  local deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    tail -n +"$(($2 + 1))" "$work/reads" | grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}
press_key_7() {
  local x y
  read -r x y < <(window_origin "$main")
  xdotool mousemove $((x + 478)) $((y + 138)) click 1
}
# Sound starts with the first cue: a keypad press clicks, which loads the sound
# module and then every cue, all from the program's folder.
press_key_7
read_after column-arithmetic-quiz-sound.so 0 && pass "the sound module was loaded from the program's folder" \
  || fail "the sound module was never read"
unread=""
for cue in $cues; do read_after "$cue.wav" 0 || unread="$unread $cue.wav"; done
[ -z "$unread" ] && pass "the cues were read from the program's folder" || fail "cues never read:$unread"

# A changed file is read afresh when its cue next plays.
touch "$program_dir/klk.wav"
mark=$(wc -l <"$work/reads")
press_key_7
read_after klk.wav "$mark" && pass "a keypad press read klk.wav from the program's folder" \
  || fail "no read of klk.wav after a keypad press"
finish
