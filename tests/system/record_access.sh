#!/usr/bin/env bash
# Runs the progress record's access test as an account that file modes bind.
# Root writes through any mode, so as root the test runs as nobody; the
# temporary folders it makes are then nobody's own. nobody may not reach the
# build tree (a clone in a private folder), so it runs a copy of the test,
# with the sanitizer's suppressions beside it where there are any.
#   record_access.sh TEST_BINARY
set -euo pipefail
test_binary=$1
if [ "$(id -u)" -ne 0 ]; then
  exec "$test_binary"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
copy="$work/$(basename "$test_binary")"
cp "$test_binary" "$copy"
chmod 755 "$copy"
if [[ ${LSAN_OPTIONS:-} =~ suppressions=\'?([^\':]+)\'? ]]; then
  install -m 644 "${BASH_REMATCH[1]}" "$work/lsan.supp"
  export LSAN_OPTIONS="${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/$work/lsan.supp}"
fi
setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/nonexistent TMPDIR=/tmp "$copy"
