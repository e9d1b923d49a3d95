#!/bin/bash
# Fails when a simulated unit includes another family's simulator: what
# several families share lives in sim/common, so that one family's simulator
# can change without breaking another's tests.
# Usage: check_sim_includes.sh SIM_FOLDER SHARED_FOLDER...
# Each folder of SIM_FOLDER is a family's, except the SHARED_FOLDERs (sim/common
# and the simulated buses every unit plugs into), which any file may include.
# A file may include its own family's folder and the shared ones; an include
# that climbs out with "../" counts as borrowing too.
set -u
sim=${1%/}
shift
if [ ! -d "$sim" ]; then
  echo "$sim: not a folder"
  exit 1
fi
report=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' "$sim" |
  awk -v sim="$sim/" -v shared=" $* " '
    {
      # file:line:#include "path"
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      path = rest; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
      family = substr(file, length(sim) + 1); sub(/\/.*/, "", family)
      if (path ~ /^\.\.\//) {
        printf "%s:%d: climbs out of its folder: %s\n", file, line, path
        found++
      } else if (path ~ /^sim\//) {
        target = substr(path, 5); sub(/\/.*/, "", target)
        if (target != family && index(shared, " " target " ") == 0) {
          printf "%s:%d: sim/%s includes another family'"'"'s simulator: %s\n", file, line, family, path
          found++
        }
      }
    }
    END { exit (found > 0) }') || { echo "$report"; exit 1; }
echo "$sim: no family includes another's simulator"
