# Reading memcheck's XML report. Source it.

# Reads memcheck's XML into one line per error: kind, bytes lost, and then
# each frame as function@dir/file:line or function@object.
errors_of() {
  awk '
    /<error>/ { kind = ""; bytes = 0; frames = ""; inerror = 1; instack = 0 }
    inerror && /<kind>/ { gsub(/.*<kind>|<\/kind>.*/, ""); kind = $0 }
    inerror && /<leakedbytes>/ { gsub(/.*<leakedbytes>|<\/leakedbytes>.*/, ""); bytes = $0 }
    inerror && /<stack>/ { instack++ }
    inerror && instack == 1 && /<frame>/ { fn = ""; obj = ""; dir = ""; file = ""; line = "" }
    inerror && instack == 1 && /<fn>/ { gsub(/.*<fn>|<\/fn>.*/, ""); fn = $0 }
    inerror && instack == 1 && /<obj>/ { gsub(/.*<obj>|<\/obj>.*/, ""); obj = $0 }
    inerror && instack == 1 && /<dir>/ { gsub(/.*<dir>|<\/dir>.*/, ""); dir = $0 }
    inerror && instack == 1 && /<file>/ { gsub(/.*<file>|<\/file>.*/, ""); file = $0 }
    inerror && instack == 1 && /<line>/ { gsub(/.*<line>|<\/line>.*/, ""); line = $0 }
    inerror && instack == 1 && /<\/frame>/ {
      where = file != "" ? dir "/" file ":" line : obj
      # A build that names its sources as build/../src must still match.
      while (sub(/\/[^\/.][^\/]*\/\.\.\//, "/", where)) {}
      frames = frames "\t" fn "@" where
    }
    inerror && /<\/stack>/ { instack++ }
    /<\/error>/ { print kind "\t" bytes frames; inerror = 0 }
  ' "$1"
}

# allocated_by_us SOURCES: the errors (from stdin) whose block was asked for
# by code under SOURCES. Who asked is the first frame that is neither
# valgrind's allocator nor a template inlined from a system header.
allocated_by_us() {
  awk -F'\t' -v ours="$1/" '{
    for (i = 3; i <= NF; i++) {
      where = substr($i, index($i, "@") + 1)
      if (where ~ /vgpreload|vg_replace_/ || where ~ /^\/usr\/include\//)
        continue
      if (index(where, ours) == 1)
        print
      break
    }
  }'
}

# leaks_by_kind KIND FILE: the bytes and records of one kind in an error list.
leaks_by_kind() {
  awk -F'\t' -v k="$1" '$1 == k { n++; b += $2 } END { printf "%d bytes in %d records", b, n }' "$2"
}
