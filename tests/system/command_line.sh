#!/usr/bin/env bash
# The program's command line, with no display at all: help, version, the CSV
# export and its failures, and an unknown option.
#   command_line.sh PROGRAM
set -uo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/etc" XDG_RUNTIME_DIR="$work"

passed=0 failed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

out=$("$exe" --version 2>&1); status=$?
check "--version names the program and exits 0" [ $status -eq 0 ] && [[ $out == column-arithmetic-quiz\ [0-9]* ]]
out=$("$exe" --help 2>&1); status=$?
check "--help lists the export and exits 0" [ $status -eq 0 ] && [[ $out == *--export-csv* ]]

csv="$work/out.csv"
"$exe" --export-csv "$csv" 2>"$work/err"; status=$?
check "an empty record exports, exit 0" [ $status -eq 0 ]
check "  as the header row alone, after a byte-order mark" \
  [ "$(head -c 3 "$csv" | od -An -tx1 | tr -d ' ')" = efbbbf ] && [ "$(wc -l <"$csv")" -eq 1 ]
check "  with nothing on stderr" [ ! -s "$work/err" ]

"$exe" --export-csv "$work/no/such/folder/out.csv" 2>"$work/err"; status=$?
check "an unwritable path fails with a non-zero exit" [ $status -ne 0 ]
check "  says why on stderr" [ -s "$work/err" ]
check "  and leaves no file" [ ! -e "$work/no/such/folder/out.csv" ]

printf 'this is not a database, but it is where the record should be\n' >"$work/not-a-record"
mkdir -p "$XDG_DATA_HOME/column-arithmetic-quiz"
cp "$work/not-a-record" "$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"
printf 'kept\n' >"$csv"
"$exe" --export-csv "$csv" 2>"$work/err"; status=$?
check "a record that is no database fails with a non-zero exit" [ $status -ne 0 ]
check "  says why on stderr" [ -s "$work/err" ]
check "  leaves the old file as it was" [ "$(cat "$csv")" = kept ]
check "  and leaves the record as it was" cmp -s "$work/not-a-record" "$XDG_DATA_HOME/column-arithmetic-quiz/record.sqlite"

export PGSERVICEFILE="$work/no-services.conf" PGSYSCONFDIR="$work"
"$exe" --export-csv "$work/class.csv" --server no-such-service 2>"$work/err"; status=$?
check "the class from an unknown service fails with a non-zero exit" [ $status -ne 0 ]
check "  says why on stderr" [ -s "$work/err" ]
check "  and writes no file" [ ! -e "$work/class.csv" ]
"$exe" --export-pdf "$work/class.pdf" --server no-such-service 2>"$work/err"; status=$?
check "the class report from an unknown service fails the same way" [ $status -ne 0 ] && [ -s "$work/err" ] && [ ! -e "$work/class.pdf" ]
"$exe" --server quiz >/dev/null 2>"$work/err"; status=$?
check "--server alone is refused" [ $status -ne 0 ] && [ -s "$work/err" ]

"$exe" --no-such-option >/dev/null 2>"$work/err"; status=$?
check "an unknown option fails with a non-zero exit and a message" [ $status -ne 0 ] && [ -s "$work/err" ]

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
