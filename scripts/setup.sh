#!/usr/bin/env bash
# Sets a Debian 12 machine up for the quiz and then runs it or tests it.
#   scripts/setup.sh run    install what is missing, build, start the program
#   scripts/setup.sh test   install what is missing, build, run the whole test suite
# Only Debian packages are installed, and only those that are missing.
set -euo pipefail

mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUIZ_BUILD_DIR:-$top/build}

# What building and running need, then what only the tests need.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libpulse-dev
          qt6-translations-l10n libgl-dev fonts-liberation2 fonts-noto-core
          libqt6sql6-sqlite libqt6sql6-psql libpq-dev libsqlite3-dev libxcb1-dev)
if [ "$mode" = test ]; then
  packages+=(qt6-base-private-dev xvfb xauth x11-utils xdotool libx11-dev imagemagick clang libclang-rt-14-dev
             pulseaudio pulseaudio-utils sox valgrind desktop-file-utils appstream dpkg-dev
             inotify-tools openbox sqlite3 poppler-utils postgresql python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

if [ "$mode" = run ]; then
  exec "$build/src/column-arithmetic-quiz"
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# --- The whole suite once more under AddressSanitizer and UBSan ---------------
# A second build with QUIZ_SANITIZE=ON; any finding fails the run. The fuzz test
# is left out (it brings its own sanitizers), and so is the package test: a
# package of a sanitized build depends on the sanitizer libraries by nature.
# The options are exported so that the real-window tests' program carries them;
# the leak suppressions name third-party libraries only.
asan_build=${QUIZ_ASAN_BUILD_DIR:-$top/build-asan}
cmake -S "$top" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIZ_SANITIZE=ON -DQUIZ_BENCH=OFF
cmake --build "$asan_build" -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions='$top/tests/sanitizers/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" -LE fuzz -E '^deb_package$'
