#!/usr/bin/env bash
# Builds the rules fuzzer with clang's libFuzzer, ASan and UBSan, and runs it
# for the given number of seconds (default 60) on a copy of the seed corpus,
# so the committed corpus stays as it is. Exits non-zero on any finding; the
# failing input is kept in FUZZ_ARTIFACT_DIR (default: the current directory).
#
# Usage: run-fuzz.sh [seconds]      Environment: FUZZ_CXX (default clang++)
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
root=$(cd "$here/../.." && pwd)
cxx=${FUZZ_CXX:-clang++}
artifacts=${FUZZ_ARTIFACT_DIR:-$PWD}
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_rules.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cxx" -std=c++20 -g -O1 -Wall -Wextra -Wpedantic \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
    -I"$root/src/quiz" "$root/src/quiz/rules.cpp" "$here/fuzz_rules.cpp" -o "$work/fuzz_rules"

cp -R "$here/corpus" "$work/corpus"

status=0
"$work/fuzz_rules" -max_total_time="$seconds" -max_len=4096 -dict="$here/rules.dict" -print_final_stats=1 \
    -artifact_prefix="$artifacts/fuzz_rules-" "$work/corpus" || status=$?

if (( status != 0 )); then
    echo "fuzz_rules: finding (exit $status); input kept under $artifacts/fuzz_rules-*" >&2
fi
exit "$status"
