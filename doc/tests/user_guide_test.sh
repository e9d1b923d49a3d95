#!/usr/bin/env bash
# The installed user's guide against an install of this build in a temporary
# prefix: every installed path the guide names (written "<prefix>/..." or
# "/usr/local/...", the prefix its commands install to) exists there, and
# every C program it shows compiles and links against the installed library
# with the guide's build line (pkg-config; examples/tests/install_test.sh
# builds through find_package).
# Usage: user_guide_test.sh <build dir>
set -euo pipefail
build=$1

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
docdir=$(sed -n 's/^CMAKE_INSTALL_DOCDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
guide=$prefix/${docdir:-share/doc/vantrel_host}/user-guide.md
[[ -f $guide ]] || { echo "no user's guide at $guide" >&2; exit 1; }
grep -q '^## Permissions$' "$guide" || { echo "the guide has no section Permissions" >&2; exit 1; }

failed=0
named=$(grep -oE '(<prefix>|/usr/local)/[A-Za-z0-9_./+-]*[A-Za-z0-9_/+-]' "$guide" | sed -E 's#^(<prefix>|/usr/local)/##' | sort -u)
[[ -n $named ]] || { echo "the guide names no installed path" >&2; exit 1; }
for path in $named; do
  [[ -e $prefix/$path ]] || { echo "the guide names $path, which the install lacks" >&2; failed=1; }
done

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
programs=0
while IFS= read -r -d '' program; do
  programs=$((programs + 1))
  # The library is the one whose header the program includes.
  library=$(sed -n 's/^#include <\([a-z_]*_api\(_arm\)\?\)\.h>$/\1/p' <<<"$program" | head -n 1)
  [[ -n $library ]] || { echo "program $programs includes no library header" >&2; failed=1; continue; }
  source=$prefix/program$programs.c
  printf '%s\n' "$program" >"$source"
  # shellcheck disable=SC2046  # pkg-config's words are separate arguments
  if ! cc -std=c99 -Wall -Werror -o "${source%.c}" "$source" $(pkg-config --cflags --libs "$library"); then
    echo "program $programs ($library) does not build against the install" >&2
    failed=1
  fi
done < <(awk '/^```c$/ { body = ""; inside = 1; next }
              /^```$/ && inside { printf "%s%c", body, 0; inside = 0; next }
              inside { body = body $0 "\n" }' "$guide")
((programs > 0)) || { echo "the guide shows no C program" >&2; exit 1; }
exit $failed
