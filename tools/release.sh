#!/usr/bin/env bash
# Builds the release artifacts, tests them and writes them into out/release/:
#   vortica_VERSION_amd64.deb and vortica-VERSION-linux-x86_64.tar.gz   the native install
#   VTXPLug1-win64-VERSION.zip          the plug-in, its help, vxhost.exe and a read-me
#   vortica-playground-VERSION.tar.gz   the playground as a static site (site/), its server beside it
#   SHA256SUMS                          of all of them
#   bash tools/release.sh               build (presets native, mingw, wasm), package, test
#   bash tools/release.sh --no-build    package and test what out/ already holds
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
case "${1:-}" in
"") ;;
--no-build) build=0 ;;
*) echo "usage: release.sh [--no-build]" >&2; exit 2 ;;
esac
if [ $build -eq 1 ]; then
  bash tools/install-deps.sh
  (cd web/tests && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund; })
  for preset in native mingw wasm; do
    echo "=== building $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
  done
fi
# Every file the playground's site needs (tools/release/site-files.txt), not its page alone.
site_files=$(sed 's|^|out/wasm/web/|' tools/release/site-files.txt)
for needed in out/native/bin/vortica out/mingw/bin/VTXPLug1.dll out/mingw/bin/vxhost.exe \
              out/mingw/bin/VTXPLug1.HTML $site_files; do
  [ -s "$needed" ] || { echo "release.sh: $needed is missing; run without --no-build" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' out/native/CMakeCache.txt)
[ -n "$version" ] || { echo "release.sh: no project version in out/native" >&2; exit 1; }
release=out/release
rm -rf "$release"
mkdir -p "$release"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

echo "=== the native package and tarball"
(cd out/native && cpack -B "$stage/cpack" >/dev/null)
cp "$stage/cpack/"*.deb "$stage/cpack/"*.tar.gz "$release/"

echo "=== the Windows zip"
zip_name=VTXPLug1-win64-$version
mkdir -p "$stage/$zip_name"
cp out/mingw/bin/VTXPLug1.dll out/mingw/bin/VTXPLug1.HTML out/mingw/bin/vxhost.exe "$stage/$zip_name/"
x86_64-w64-mingw32-strip "$stage/$zip_name/VTXPLug1.dll" "$stage/$zip_name/vxhost.exe"
sed "s/@VERSION@/$version/g" tools/release/windows-readme.txt | sed 's/$/\r/' > "$stage/$zip_name/README.txt"
(cd "$stage" && cmake -E tar cf "$OLDPWD/$release/$zip_name.zip" --format=zip "$zip_name")

echo "=== the playground site"
# The site's files in site/, the server beside it (a site should not publish its server).
site_name=vortica-playground-$version
mkdir -p "$stage/$site_name/site"
cp $site_files "$stage/$site_name/site/"
cp web/serve.mjs "$stage/$site_name/"
(cd "$stage" && tar --owner=0 --group=0 -czf "$OLDPWD/$release/$site_name.tar.gz" "$site_name")

(cd "$release" && sha256sum -- *.deb *.tar.gz *.zip > SHA256SUMS)
echo "=== testing the artifacts"
bash tools/release/check_artifacts.sh "$release" "$version"
echo "Written to $release:"
(cd "$release" && ls -l -- *.deb *.tar.gz *.zip SHA256SUMS | awk '{printf "  %-45s %10d bytes\n", $9, $5}')
