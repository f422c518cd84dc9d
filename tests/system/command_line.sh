#!/usr/bin/env bash
# The program's command line, with no display at all: help, version, the
# results window refused, the exports and their failures, and an unknown option.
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

"$exe" --results >/dev/null 2>"$work/err"; status=$?
check "--results without a display is refused with exit 1" [ $status -eq 1 ]
check "  saying it needs a display" grep -q "needs a display" "$work/err"
check "  and not as a crash" [ "$(grep -c "Reinstalling" "$work/err")" -eq 0 ]

csv="$work/out.csv"
"$exe" --export-csv "$csv" 2>"$work/err"; status=$?
check "no record yet: the CSV export exits 1" [ $status -eq 1 ]
check "  says so on stderr" grep -q "no progress record" "$work/err"
check "  and writes no file" [ ! -e "$csv" ]
"$exe" --export-pdf "$work/out.pdf" 2>"$work/err"; status=$?
check "no record yet: the PDF export agrees" [ $status -eq 1 ] && grep -q "no progress record" "$work/err" && [ ! -e "$work/out.pdf" ]

"$exe" --export-csv "$work/no/such/folder/out.csv" 2>"$work/err"; status=$?
# (A path nobody can write with a record that can be read: tst_record_export.)
check "no record and a path in no folder fail with a non-zero exit" [ $status -ne 0 ]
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
