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
# (<lib>/core/<name>_api*.h), except that kq/arm may include all of kq.
# Inside a device library the folders are layers too, ranked by the table of
# the library's README (its rows "| rank | `folder/`, ... |", a folder or a
# file stem such as `engines/engine_factory.*`; the longest that fits a path
# names its layer). The check reads the ranks from there, so that the README
# and what the build enforces cannot drift apart: a folder include goes to a
# layer of the same rank or lower (kq/arm reading kq too, each file ranked by
# its own README), a public header sits below every layer, and a source in a
# folder the table does not rank is refused until the README ranks it.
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
    # Reads the rank of each folder from the layer table of lib/README.md,
    # once: the second cell of every row whose first cell is a number. A
    # placeholder (`engines/<kind>/`) or a stem (`engines/engine_factory.*`)
    # ranks what it begins with.
    function load_layers(lib,   readme, row, cells, level, text, token) {
      if (lib in loaded) return
      loaded[lib] = 1
      readme = lib "/README.md"
      while ((getline row < readme) > 0) {
        if (split(row, cells, "|") < 3) continue
        level = cells[2]; gsub(/[[:space:]]/, "", level)
        if (level !~ /^[0-9]+$/) continue
        text = cells[3]
        while (match(text, /`[^`]*`/)) {
          token = substr(text, RSTART + 1, RLENGTH - 2)
          text = substr(text, RSTART + RLENGTH)
          sub(/[<*].*$/, "", token)
          if (token ~ /^(core|engines)\/([a-z0-9_]+\/)*([a-z0-9_]+\.)?$/)
            layer[lib, token] = level + 0
        }
      }
      close(readme)
    }
    # The rank of a path inside its library: its public header (core/<name>.h
    # named *_api*) below every layer, else the longest ranked folder or stem
    # it begins with; -2 when the README ranks none.
    function layer_of(path,   lib, rest, best, len, key, parts, prefix) {
      lib = library(path)
      rest = substr(path, length(lib) + 2)
      if (rest ~ /^core\/[a-z0-9_]*_api[a-z0-9_]*\.h$/) return -1
      load_layers(lib)
      best = -2; len = 0
      for (key in layer) {
        split(key, parts, SUBSEP)
        prefix = parts[2]
        if (parts[1] == lib && substr(rest, 1, length(prefix)) == prefix && length(prefix) > len) {
          best = layer[key]; len = length(prefix)
        }
      }
      return best
    }
    {
      file = $1; line = $2
      header = $0
      sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      mine = library(file); theirs = library(header)
      if (theirs in is_test_only || header ~ /(^|\/)(tests|fuzz|testing)\//) {
        refuse("a test-only header"); next
      }
      if (!(theirs in rank)) next
      if ((mine in is_device) && (theirs == mine || (mine == "kq/arm" && theirs == "kq"))) {
        from = layer_of(file); to = layer_of(header)
        if (from == -2) refuse("a folder that " mine "/README.md ranks in no layer")
        else if (to == -2) refuse("a folder that " theirs "/README.md ranks in no layer")
        else if (to > from) refuse("a higher layer of its library")
        next
      }
      if (theirs == mine) next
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
