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

# The "permission denied" status texts name the udev rules and the user's
# guide as this build installs them under its configured prefix: both must be
# there, here under the temporary prefix in its place.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
installed_as() {
  local named
  named=$(sed -n "s/^#define $1 \"\(.*\)\"$/\1/p" "$build/generated/instrument/transport/install_paths.h")
  [[ $named == "$configured"/* ]] || { echo "$1 '$named' is not under the prefix '$configured'" >&2; return 1; }
  echo "$prefix/${named#"$configured"/}"
}
rules=$(installed_as VANTREL_INSTALLED_UDEV_RULES)
guide=$(installed_as VANTREL_INSTALLED_README)
cmp -s "$rules" "$source/udev/70-vantrel-instruments.rules" || { echo "udev rules not installed at $rules" >&2; exit 1; }
grep -q '^## Permissions$' "$guide" || { echo "no guide with a section Permissions at $guide" >&2; exit 1; }

for lib in "$@"; do
  pc=$(find "$prefix" -name "$lib.pc" -print -quit)
  [[ -n $pc ]] || { echo "$lib.pc not installed" >&2; exit 1; }
  export PKG_CONFIG_PATH=$(dirname "$pc")
  version=$(pkg-config --modversion "$lib")
  libdir=$(pkg-config --variable=libdir "$lib")

  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [[ $soname == "lib$lib.so.${version%%.*}" ]] || { echo "$lib: soname '$soname' for version $version" >&2; exit 1; }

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
