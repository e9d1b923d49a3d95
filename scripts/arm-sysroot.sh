#!/usr/bin/env bash
# Makes the sysroot of the ARM tree: Debian's armhf packages of the libraries
# the ARM deliverables and their tests link (and everything those load),
# unpacked into one folder. Usage: scripts/arm-sysroot.sh SYSROOT
#
# The packages are only downloaded and unpacked, never installed: several
# armhf development packages (libftdi1-dev among them) cannot be installed
# beside their x86-64 twins, and apt would remove those.
#
# Downloads are kept in build/arm-debs (outside the ARM tree, which a clean
# build removes), so a rebuild of the sysroot reads no network; so is the
# package list, which takes a minute of apt look-ups to work out.
set -euo pipefail
cd "$(dirname "$0")/.."

sysroot=$1
debs=build/arm-debs
mkdir -p "$debs"

# What the ARM build links, its tests' framework, and the C and C++ runtime
# that qemu-arm loads the programs with.
roots=(libftdi1-dev libusb-1.0-0-dev libfftw3-dev libgtest-dev libgmock-dev
       libbenchmark-dev libgtk2.0-dev libc6 libstdc++6)

# Dependencies not followed: programs and data that nothing here runs or
# reads (the build runs only the host's tools), and the C and C++ headers,
# which the cross compiler brings.
skip='^(python3.*|perl.*|libperl.*|dpkg|debconf.*|cdebconf|install-info|.*-bin|.*-tools|.*-utils|pkgconf|pkg-config|fontconfig|fontconfig-config|gir1\.2-.*|libgirepository.*|fonts-.*|.*-icon-theme|gtk-update-icon-cache|mime-support|mailcap|media-types|x11-common|lsb-base|sysvinit-utils|tar|readline-common|tzdata|lib.*-common|lib.*-data|libc6-dev|libc-dev-bin|linux-libc-dev|libcrypt-dev|libnsl-dev|rpcsvc-proto|libtirpc-dev|libstdc\+\+-.*-dev|libgcc-.*-dev|gcc-.*|cpp.*|binutils.*)$'

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# apt knows armhf packages only once the architecture is added and the lists
# are fetched (neither installs anything).
armhf_lists() {
  ls /var/lib/apt/lists/*binary-armhf_Packages* >/dev/null 2>&1
}
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  as_root dpkg --add-architecture armhf
fi
armhf_lists || as_root apt-get update -qq

# The dependency closure, level by level. An armhf dependency is named
# "name:armhf"; a virtual one ("<name:armhf>") is followed by its providers,
# of which the first is taken. Architecture-independent providers are kept
# only when they are headers (x11proto-dev), and not followed.
closure() {
  local -A seen=()
  local level=("${roots[@]}") next p
  while ((${#level[@]})); do
    for p in "${level[@]}"; do seen[$p]=1; done
    mapfile -t next < <(
      apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "${level[@]/%/:armhf}" |
      awk '/^ [ |](Pre)?Depends: </ { virtual = 1; next }
           /^ [ |](Pre)?Depends: / { virtual = 0; print $2; next }
           /^    / && virtual       { virtual = 0; print $1 }' | sort -u)
    level=()
    for p in "${next[@]}"; do
      if [[ $p == *:armhf ]]; then
        p=${p%:armhf}
      elif [[ $p != *-dev || $p == *:* ]]; then
        continue
      else
        seen[$p:all]=1
        continue
      fi
      [[ -n ${seen[$p]:-} || $p =~ $skip ]] && continue
      level+=("$p")
    done
  done
  printf '%s\n' "${!seen[@]}" | sort
}

# The list is worked out again when the roots or the skipped names change.
list=$debs/packages.txt
key="# $(echo "${roots[*]} $skip" | sha256sum | cut -c1-16)"
if [[ ! -s $list || $(head -1 "$list") != "$key" ]]; then
  echo "arm-sysroot: working out the armhf packages"
  { echo "$key"; closure; } >"$list.new"
  mv "$list.new" "$list"
fi

missing=()
while read -r p; do
  [[ $p == \#* ]] && continue
  name=${p%:all}
  compgen -G "$debs/${name}_*.deb" >/dev/null || {
    [[ $p == *:all ]] && missing+=("$name") || missing+=("$name:armhf")
  }
done <"$list"
if ((${#missing[@]})); then
  echo "arm-sysroot: downloading ${#missing[@]} packages"
  # apt's download user must be able to write there.
  chmod 0777 "$debs"
  (cd "$debs" && apt-get download -qq "${missing[@]}") || {
    # The lists may be older than the archive: a superseded version is gone.
    as_root apt-get update -qq
    (cd "$debs" && apt-get download -qq "${missing[@]}")
  }
fi

# Unpacked again only when the set of packages changed.
stamp=$(ls "$debs"/*.deb | sha256sum | cut -c1-16)
if [[ -f $sysroot/.stamp && $(cat "$sysroot/.stamp") == "$stamp" ]]; then
  exit 0
fi
echo "arm-sysroot: unpacking into $sysroot"
rm -rf "$sysroot"
mkdir -p "$sysroot"
for deb in "$debs"/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" |
    tar -x -C "$sysroot" --exclude='./usr/share/doc/*' --exclude='./usr/share/man/*' \
      --exclude='./usr/share/locale/*'
done
# Links that name an absolute path (/lib/arm-linux-gnueabihf/libz.so.1) would
# lead out of the sysroot into this machine's own files: they are made
# relative, so they stay inside it.
find "$sysroot" -type l -lname '/*' -print0 |
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
  done
echo "$stamp" >"$sysroot/.stamp"
