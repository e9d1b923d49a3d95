#!/bin/bash
# Fails when an exported declaration of a public header has no comment of its
# own directly above it: the comment is where a client learns each buffer's
# size, each count's unit, the statuses and how long the call blocks.
# Usage: check_api_comments.sh HEADER...
# A declaration starts with the header's export macro (ZR_API, KQ_API, ...);
# the line above it must be a comment line that closes its comment ("*/") or
# a "//" comment; a comment to the right of code does not count.
set -u
failed=0
for header in "$@"; do
  if [ ! -r "$header" ]; then
    echo "$header: cannot be read"
    failed=1
    continue
  fi
  report=$(awk '
    # Whether the last non-blank line was a comment line that closed its
    # comment: code with a comment to its right does not count.
    function note(line) {
      trimmed = line; sub(/^[ \t]+/, "", trimmed)
      if (in_comment) {
        comment_line = 1
        if (index(line, "*/")) in_comment = 0
      } else if (substr(trimmed, 1, 2) == "//") {
        comment_line = 1
      } else if (substr(trimmed, 1, 2) == "/*") {
        comment_line = 1
        rest = substr(trimmed, 3)
        if (!index(rest, "*/")) in_comment = 1
      } else {
        comment_line = 0
        if (index(line, "/*") && !index(substr(line, index(line, "/*") + 2), "*/")) in_comment = 1
      }
      closed_comment = comment_line && !in_comment
    }
    /^[ \t]*#/ && !in_comment { closed_comment = 0; next }
    /^[ \t]*[A-Z][A-Z0-9_]*_API[ \t]/ && !in_comment {
      declarations++
      if (!closed_comment) {
        line = $0; sub(/^[ \t]+/, "", line)
        printf "%s:%d: no comment of its own above: %s\n", FILENAME, FNR, line
        missing++
      }
    }
    /[^ \t]/ { note($0) }
    END {
      if (declarations == 0) printf "%s: no exported declaration found\n", FILENAME
      exit (missing > 0 || declarations == 0)
    }' "$header") || { echo "$report"; failed=1; continue; }
  echo "$header: every export has its comment"
done
exit $failed
