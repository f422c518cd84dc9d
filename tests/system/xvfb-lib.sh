# Shared by the real-window tests and the screenshot script: a private Xvfb,
# the program started on it, the splash clicked away, the main window found.
# Source it; it defines functions and cleans up on exit.

QUIZ_MAIN_TITLE="برنامج مسابقات جمع وطرح"

xvfb_start() {
  local fdfile
  fdfile=$(mktemp)
  # -noreset: without it the server resets whenever its last client leaves,
  # and a client connecting at that moment is refused.
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -noreset -nolisten tcp -nolisten unix +extension RANDR \
       3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  # Xvfb with -nolisten unix only listens on the abstract socket, which Qt reaches.
  XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  export QT_QPA_PLATFORM=xcb
}

xvfb_stop() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR" || true
  return 0
}

# Waits up to $2 seconds for a visible window of the program whose size is $1
# ("WxH"); prints its id.
wait_for_window() {
  local size=$1 limit=${2:-20} id geom
  local deadline=$((SECONDS + limit))
  while [ $SECONDS -lt $deadline ]; do
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
      geom=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
      if [ "$geom" = "$size" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Prints "x y" of a window's client area on the screen.
window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print x, y}'
}

# Starts the program, clicks the splash away and leaves the main window's id in
# MAIN_WINDOW and the program's process id in APP_PID. Call it directly, not
# in $(...), so that the clean-up knows the process.
# With QUIZ_SCALE set (the program's QT_SCALE_FACTOR, a whole number) the
# windows are looked for at that many times their size.
start_program_to_main_window() {
  local exe=$1 scale=${QUIZ_SCALE:-1}
  "$exe" >"${APP_LOG:-/dev/null}" 2>&1 &
  APP_PID=$!
  local splash
  splash=$(wait_for_window $((452 * scale))x$((314 * scale)) 30) || { echo "no splash window" >&2; return 1; }
  local sx sy
  read -r sx sy < <(window_origin "$splash")
  # Away from the title label, which takes clicks without closing anything.
  xdotool mousemove $((sx + 100 * scale)) $((sy + 200 * scale)) click 1
  MAIN_WINDOW=$(wait_for_window $((971 * scale))x$((533 * scale)) 30) || { echo "no main window" >&2; return 1; }
}

# Writes the window's client area as a PNG.
screenshot_window() {
  local id=$1 out=$2 x y size
  read -r x y < <(window_origin "$id")
  size=$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  import -window root -crop "${size}+${x}+${y}" +repage "$out"
}

# Prints the colour of pixel ($2,$3) of PNG $1 as "r,g,b".
pixel_rgb() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
