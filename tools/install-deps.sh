#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, with sudo
# when not root; then fetches, once, Debian's source packages of the image libraries that
# cross toolchains lack (built by cmake/third_party_libraries.cmake). Nothing else is
# downloaded.
#   bash tools/install-deps.sh          everything the tests need
#   bash tools/install-deps.sh native   only what the native build needs (the main job)
#   bash tools/install-deps.sh bench    the native build and what bench/compare.sh runs
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
packages=(cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev
          g++-mingw-w64-x86-64 wine wine64 xvfb xauth fonts-wine imagemagick libgif-dev libpng-dev time bc
          libz-mingw-w64-dev dpkg-dev emscripten node-acorn chromium man-db groff-base bsdextrautils gifsicle
          clang libclang-rt-14-dev lintian)
native_packages=(cmake make g++ pkg-config googletest libgtest-dev libgif-dev libpng-dev)
bench_packages=("${native_packages[@]}" libbenchmark-dev imagemagick gifsicle ffmpeg time linux-perf)
mode=${1:-all}
case "$mode" in
all) ;;
native) packages=("${native_packages[@]}") ;;
bench) packages=("${bench_packages[@]}") ;;
*) echo "usage: install-deps.sh [native|bench]" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
apt_update() { [ $updated -eq 1 ] || { $sudo apt-get update -qq; updated=1; }; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_update
  $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"
fi

# The native build takes the system's libraries.
[ "$mode" != all ] && exit 0

# Source packages, unpacked with Debian's patches into out/third_party-src/NAME (a stable
# name whatever the version), outside every tracked file. VORTICA_THIRD_PARTY_SRC moves it.
source_dir=${VORTICA_THIRD_PARTY_SRC:-$repo/out/third_party-src}
sources=(giflib libpng1.6 zlib)
wanted=()
for s in "${sources[@]}"; do [ -f "$source_dir/$s/.fetched" ] || wanted+=("$s"); done
[ ${#wanted[@]} -eq 0 ] && exit 0

has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  # The same archives as the binary entries, for source packages.
  echo "Adding deb-src entries for the Debian archives"
  list=/etc/apt/sources.list.d/vortica-deb-src
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    cat /etc/apt/sources.list.d/*.sources | sed -n '/./{p;b};p' |
      awk 'BEGIN{RS="";ORS="\n\n"} /(^|\n)Types:[^\n]*deb/ && /debian/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' |
      $sudo tee "$list.sources" >/dev/null
  fi
  if grep -Eqs '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^([[:space:]]*)deb /\1deb-src /' |
      $sudo tee "$list.list" >/dev/null
  fi
  updated=0
fi
apt_update
mkdir -p "$source_dir"
for s in "${wanted[@]}"; do
  echo "Fetching the Debian source package $s"
  fetch=$(mktemp -d "$source_dir/.fetch-$s.XXXXXX")
  # Newest first; an archive may list a version whose files it no longer serves.
  fetched=0
  for version in $(apt-cache showsrc "$s" | awk '/^Version:/ {print $2}' | sort -u -r -V); do
    if (cd "$fetch" && apt-get source -qq "$s=$version" >/dev/null 2>"$fetch.log"); then
      fetched=1
      break
    fi
    rm -rf "${fetch:?}"/*
  done
  [ $fetched -eq 1 ] || { cat "$fetch.log" >&2; echo "apt-get source $s failed" >&2; exit 1; }
  rm -f "$fetch.log"
  unpacked=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$unpacked" ] || { echo "apt-get source $s unpacked nothing" >&2; exit 1; }
  rm -rf "${source_dir:?}/$s"
  mv "$unpacked" "$source_dir/$s"
  echo "$s $version" > "$source_dir/$s/.fetched"
  rm -rf "$fetch"
done
