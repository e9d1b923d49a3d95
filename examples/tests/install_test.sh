#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and builds each C client
# (and, where a library has one, its C++ maintenance client) against the
# installed library as a user would, through its pkg-config file and through
# CMake's find_package: the soname carries the version the library reports,
# and the clients run.
# Usage: install_test.sh <build dir> <source dir> <library> [<library> ...]
set -euo pipefail
build=$1
source=$2
shift 2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

# The udev rules install beside the libraries, where the USB libraries'
# "permission denied" texts find them from the folder the library was loaded
# from: here under the temporary prefix, not the configured one.
rules=$(find "$prefix" -name 70-vantrel-instruments.rules -print -quit)
cmp -s "$rules" "$source/udev/70-vantrel-instruments.rules" || { echo "udev rules not installed" >&2; exit 1; }

# A USB library's text for units this user may not open names the rules and
# the user's guide of this install (not the developers' README), and the guide
# has the section it points at.
check_permission_text() {
  local family=$1 libdir=$2 text guide
  cat > "$prefix/${family}_permission.c" <<C
#include <stdio.h>
#include "${family}_api.h"
int main(void) { puts(${family}GetErrorString(${family}UnitsWithoutAccess)); return 0; }
C
  # shellcheck disable=SC2046  # pkg-config's words are separate arguments
  cc -std=c99 -Wall -Werror -o "$prefix/${family}_permission" "$prefix/${family}_permission.c" \
    $(pkg-config --cflags --libs "${family}_api")
  text=$(LD_LIBRARY_PATH=$libdir "$prefix/${family}_permission")
  [[ $text == *"the udev rules $rules give the user access"* ]] || { echo "$family: '$text'" >&2; return 1; }
  guide=$(sed -n 's/.*; \(\/[^,]*\), section "Permissions", says more$/\1/p' <<<"$text")
  if [[ $guide != "$prefix"/*/user-guide.md ]] || ! grep -q '^## Permissions$' "$guide"; then
    echo "$family: no user's guide with a section Permissions under the prefix in '$text'" >&2
    return 1
  fi
}

for lib in "$@"; do
  pc=$(find "$prefix" -name "$lib.pc" -print -quit)
  [[ -n $pc ]] || { echo "$lib.pc not installed" >&2; exit 1; }
  export PKG_CONFIG_PATH=$(dirname "$pc")
  version=$(pkg-config --modversion "$lib")
  libdir=$(pkg-config --variable=libdir "$lib")

  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [[ $soname == "lib$lib.so.${version%%.*}" ]] || { echo "$lib: soname '$soname' for version $version" >&2; exit 1; }
  case $lib in
    zr_api | yq_api | wz_api | qra_api) check_permission_text "${lib%_api}" "$libdir" ;;
  esac

  # zr_api: zr_client.c; kq_api_arm: kq_arm_client.c.
  client=${lib/_api/}_client
  # shellcheck disable=SC2046  # pkg-config's words are separate arguments
  cc -std=c99 -Wall -Werror -o "$prefix/$client" "$source/examples/c/$client.c" $(pkg-config --cflags --libs "$lib")
  output=$(LD_LIBRARY_PATH=$libdir "$prefix/$client")
  echo "$output"
  [[ $output == "$lib $version"* ]] || { echo "$lib: client printed '$output', expected version $version" >&2; exit 1; }

  # The same client through find_package and the imported target.
  project=$prefix/$client.cmake
  mkdir -p "$project"
  cat > "$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project($client C)
find_package($lib ${version%%.*} REQUIRED)
add_executable($client $source/examples/c/$client.c)
target_link_libraries($client PRIVATE $lib::$lib)
CMAKE
  cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$project/build" >/dev/null
  output=$(LD_LIBRARY_PATH=$libdir "$project/build/$client")
  [[ $output == "$lib $version"* ]] || { echo "$lib: find_package client printed '$output'" >&2; exit 1; }

  maintenance=${lib/_api/}_maintenance_client
  if [[ -f $source/examples/cpp/$maintenance.cpp ]]; then
    # shellcheck disable=SC2046
    c++ -std=c++20 -Wall -Werror -o "$prefix/$maintenance" "$source/examples/cpp/$maintenance.cpp" \
      $(pkg-config --cflags --libs "$lib")
    LD_LIBRARY_PATH=$libdir "$prefix/$maintenance"
  fi
done
