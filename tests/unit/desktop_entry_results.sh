#!/bin/sh
# desktop_entry_results.sh VALIDATOR FILE: the entry passes desktop-file-validate
# without a word, and its results action opens the results window.
set -eu
validate=$1 entry=$2
complaints=$("$validate" "$entry" 2>&1) || { echo "$complaints"; exit 1; }
[ -z "$complaints" ] || { echo "$complaints"; exit 1; }
grep -qx 'Actions=results;' "$entry" || { echo "no Actions=results; in $entry"; exit 1; }
# The action's group, up to the next group.
action=$(sed -n '/^\[Desktop Action results\]$/,/^\[/p' "$entry")
for line in 'Name=Results' 'Name\[ar\]=النتائج' 'Exec=column-arithmetic-quiz --results'; do
  printf '%s\n' "$action" | grep -qx "$line" || { echo "the results action lacks $line"; exit 1; }
done
