#!/bin/bash
# Fails when a library source includes a header of a higher layer, or another
# device library's private header: the layers then stay what the READMEs say
# without anyone having to read every include.
# Usage: check_layers.sh ROOT
# Layers, lowest first; a source may include its own library and any lower
# layer:
#   platform < dsp < platform_on_dsp < instrument < zr yq wz qra kq jd < panel
# The device libraries (and kq/arm, kq's ARM build) share one layer: one of
# them includes another only through its public header
# (<lib>/core/<name>_api*.h), except that kq/arm may include all of kq, and
# kq's export table names the ARM build's device record when it is compiled
# into that build (kq/core/api/device_table.h).
# Nothing of a library includes the test-only folders (sim, bench, examples,
# a tests/ fuzz/ or testing/ folder); those folders are not checked, since
# tests and simulators include what they test.
# Only quoted includes that name a top folder are read ("dsp/fft.h"); a
# header found beside the source or through a folder of its own target
# ("ftd2xx.h") is that library's own.
set -u
root=${1:?usage: check_layers.sh ROOT}
cd "$root" || exit 2

folders=()
for folder in platform dsp platform_on_dsp instrument zr yq wz qra kq jd panel; do
  [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "$root: no layer folder found"; exit 2; }

grep -rHn --include='*.h' --include='*.cpp' --include='*.c' --include='*.inc' \
     --exclude-dir=tests --exclude-dir=fuzz --exclude-dir=testing \
     '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${folders[@]}" |
  awk -F: '
    BEGIN {
      split("platform dsp platform_on_dsp instrument", lower, " ")
      for (i in lower) rank[lower[i]] = i - 1
      split("zr yq wz qra kq kq/arm jd", device, " ")
      for (i in device) { rank[device[i]] = 4; is_device[device[i]] = 1 }
      rank["panel"] = 5
      split("sim bench examples", test_only, " ")
      for (i in test_only) is_test_only[test_only[i]] = 1
    }
    # The library a path belongs to: its top folder, or kq/arm.
    function library(path,   parts) {
      split(path, parts, "/")
      return parts[1] == "kq" && parts[2] == "arm" ? "kq/arm" : parts[1]
    }
    function refuse(why) {
      printf "%s:%s: %s: #include \"%s\"\n", file, line, why, header
      refused++
    }
    {
      file = $1; line = $2
      header = $0
      sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      mine = library(file); theirs = library(header)
      if (theirs in is_test_only || header ~ /(^|\/)(tests|fuzz|testing)\//) {
        refuse("a test-only header"); next
      }
      if (!(theirs in rank) || theirs == mine) next
      if (mine == "kq/arm" && theirs == "kq") next
      if (file == "kq/core/api/device_table.h" && header == "kq/arm/core/api/arm_table_build.h") next
      if (rank[theirs] > rank[mine]) { refuse("a higher layer"); next }
      if ((theirs in is_device) && header !~ ("^" theirs "/core/[a-z0-9]+_api(_[a-z0-9]+)?\\.h$"))
        refuse("another library'"'"'s private header")
    }
    END { exit refused > 0 }'
status=("${PIPESTATUS[@]}")
# grep finds nothing (1) in a tree without includes; anything above is an error.
if [ "${status[0]}" -gt 1 ]; then
  echo "$root: the sources could not be read"
  exit 2
fi
exit "${status[1]}"
