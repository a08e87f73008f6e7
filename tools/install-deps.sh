#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, with sudo
# when not root. Nothing else is downloaded.
set -euo pipefail
packages=(cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev
          g++-mingw-w64-x86-64 wine wine64 xvfb xauth libgif-dev libpng-dev time bc
          emscripten node-acorn chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
