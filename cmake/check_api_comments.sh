#!/bin/bash
# Fails when an exported declaration of a public header has no comment of its
# own directly above it: the comment is where a client learns each buffer's
# size, each count's unit, the statuses and how long the call blocks.
# Usage: check_api_comments.sh HEADER...
# A declaration starts with the header's export macro (ZR_API, KQ_API, ...);
# the line above it must close a comment ("*/") or be a "//" comment.
set -u
failed=0
for header in "$@"; do
  if [ ! -r "$header" ]; then
    echo "$header: cannot be read"
    failed=1
    continue
  fi
  report=$(awk '
    /^[ \t]*#/ { previous = ""; next }
    /^[ \t]*[A-Z][A-Z0-9_]*_API[ \t]/ {
      declarations++
      if (previous !~ /\*\/[ \t]*$/ && previous !~ /^[ \t]*\/\//) {
        line = $0; sub(/^[ \t]+/, "", line)
        printf "%s:%d: no comment of its own above: %s\n", FILENAME, FNR, line
        missing++
      }
    }
    /[^ \t]/ { previous = $0 }
    END {
      if (declarations == 0) printf "%s: no exported declaration found\n", FILENAME
      exit (missing > 0 || declarations == 0)
    }' "$header") || { echo "$report"; failed=1; continue; }
  echo "$header: every export has its comment"
done
exit $failed
