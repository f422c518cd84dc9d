#!/usr/bin/env bash
# Runs the progress record's access test as an account that file modes bind.
# Root writes through any mode, so as root the test runs as nobody; the
# temporary folders it makes are then nobody's own.
#   record_access.sh TEST_BINARY
set -euo pipefail
test_binary=$1
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/nonexistent TMPDIR=/tmp "$test_binary"
fi
exec "$test_binary"
