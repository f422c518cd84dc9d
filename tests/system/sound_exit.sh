#!/usr/bin/env bash
# A program that has played sound through a live PulseAudio server ends
# cleanly, many times over: the quiz's way of ending skips Qt Multimedia's
# clean-up after main, which now and then crashed it (about 3 ends in 100).
#   sound_exit.sh PROBE MODULE CUE_FOLDER [RUNS]
set -uo pipefail
probe=$1 module=$2 cues=$3 runs=${4:-150}

command -v pulseaudio >/dev/null && command -v pactl >/dev/null || { echo "SKIP: no pulseaudio"; exit 0; }
dir=$(mktemp -d)
chmod 700 "$dir"
HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --disallow-exit -L module-null-sink \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" >"$dir/log" 2>&1 &
pulse=$!
trap 'kill $pulse 2>/dev/null; wait $pulse 2>/dev/null; rm -rf "$dir"' EXIT
export PULSE_SERVER=unix:$dir/native XDG_RUNTIME_DIR=$dir
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "FAIL PulseAudio did not start"; cat "$dir/log"; exit 1; }

bad=0
for n in $(seq "$runs"); do
  # Ends while the cue is still playing: 60 ms into it.
  timeout 20 "$probe" "$module" "$cues" 60 leave >"$dir/out" 2>&1
  code=$?
  if [ "$code" -ne 0 ]; then
    bad=$((bad + 1))
    echo "FAIL run $n ended with $code"
    tail -n 5 "$dir/out"
  fi
done
[ -n "$(pactl list short sinks)" ] && echo "PASS the server had an output to play to"
echo "$((runs - bad)) of $runs ends clean"
[ "$bad" -eq 0 ]
