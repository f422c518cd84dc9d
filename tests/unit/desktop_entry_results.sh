#!/bin/sh
# desktop_entry_results.sh VALIDATOR FILE: the entry passes desktop-file-validate
# without a word; its results action opens the results window and its review
# action starts a review test.
set -eu
validate=$1 entry=$2
complaints=$("$validate" "$entry" 2>&1) || { echo "$complaints"; exit 1; }
[ -z "$complaints" ] || { echo "$complaints"; exit 1; }
grep -qx 'Actions=results;review;' "$entry" || { echo "no Actions=results;review; in $entry"; exit 1; }
# check_action ID LINE...: the action's group, up to the next group, has every line.
check_action() {
  id=$1; shift
  action=$(sed -n "/^\[Desktop Action $id\]\$/,/^\[/p" "$entry")
  for line in "$@"; do
    printf '%s\n' "$action" | grep -qx "$line" || { echo "the $id action lacks $line"; exit 1; }
  done
}
check_action results 'Name=Results' 'Name\[ar\]=النتائج' 'Exec=column-arithmetic-quiz --results'
check_action review 'Name=Practise my mistakes' 'Name\[ar\]=تدرّب على أخطائي' 'Exec=column-arithmetic-quiz --review'
