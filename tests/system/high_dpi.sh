#!/usr/bin/env bash
# The real-window check on a screen of twice the usual density.
exec bash "$(dirname "$0")/real_window.sh" "$1" 2
