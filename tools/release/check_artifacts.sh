#!/usr/bin/env bash
# Tests the release artifacts as a user gets them (tools/release.sh runs it):
# - the checksums hold;
# - the Debian package unpacked into a temporary root: its vortica runs the built-in sample,
#   names the version, its manual page renders, its completion and documents are there,
#   nothing else is installed; lintian reports no error or warning; the program carries
#   Debian's hardening (RELRO, bind now, stack protector, fortified calls); the .tar.gz holds
#   the same files;
# - the Windows zip: the zipped vxhost.exe runs one Build through the zipped DLL under Wine on
#   the sample, and both need only the system's DLLs;
# - the playground: site/ holds every file of the site and serve.mjs lies beside it; the site,
#   served by that script and by a plain static server (Python's), loads in Chromium.
#   check_artifacts.sh RELEASE_FOLDER VERSION
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
release=$(cd "$1" && pwd) version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # WHAT COMMAND...: runs the command, reports
  local what=$1; shift
  if "$@" >"$work/last.log" 2>&1; then echo "ok   $what"; else echo "FAIL $what"; sed 's/^/     /' "$work/last.log" | tail -20; failed=1; fi
}

check "SHA256SUMS holds for every artifact" bash -c "cd '$release' && sha256sum -c --strict SHA256SUMS"
for artifact in "vortica_${version}_amd64.deb" "vortica-$version-linux-x86_64.tar.gz" \
                "VTXPLug1-win64-$version.zip" "vortica-playground-$version.tar.gz"; do
  check "$artifact is written and listed in SHA256SUMS" grep -q " $artifact\$" "$release/SHA256SUMS"
done

# The Debian package.
root=$work/root
dpkg -x "$release/vortica_${version}_amd64.deb" "$root"
installed=$root/usr/bin/vortica
check "the package installs bin/vortica and nothing else in bin/" \
  bash -c "[ \"\$(ls '$root/usr/bin')\" = vortica ]"
check "the installed vortica names version $version" bash -c "'$installed' --version | grep -qF 'vortica $version '"
check "the installed vortica builds the built-in sample" \
  bash -c "'$installed' apply --sample '$work/sample-result.gif' --quiet && head -c 6 '$work/sample-result.gif' | grep -q GIF89a"
check "the installed manual page renders" \
  bash -c "MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/vortica.1.gz' 2>&1 | grep -q 'vortica apply INPUT OUTPUT'"
check "lintian finds no error or warning in the package" \
  lintian --fail-on error,warning --tag-display-limit 0 "$release/vortica_${version}_amd64.deb"
# Debian's hardening, as hardening-check looks for it: a read-only and fully bound GOT, a stack
# protector and checked C library calls.
hardened() {
  local dynamic symbols
  dynamic=$(readelf -dW "$installed") && symbols=$(readelf --dyn-syms -W "$installed") || return 1
  readelf -lW "$installed" | grep -q GNU_RELRO || { echo "no RELRO segment"; return 1; }
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || { echo "not bound now"; return 1; }
  grep -q '__stack_chk_fail' <<<"$symbols" || { echo "no stack protector"; return 1; }
  grep -Eq '__[a-z]+_chk' <<<"$symbols" || { echo "no fortified calls"; return 1; }
}
check "the installed vortica is built with Debian's hardening flags" hardened
check "the bash completion is installed" \
  bash -c "source '$root/usr/share/bash-completion/completions/vortica' && complete -p vortica"
check "the documents are installed" \
  test -f "$root/usr/share/doc/vortica/README.md" -a -f "$root/usr/share/doc/vortica/docs/gallery.md"
check "the package declares its libraries" \
  bash -c "dpkg-deb -f '$release/vortica_${version}_amd64.deb' Depends | grep -q libgif && dpkg-deb -f '$release/vortica_${version}_amd64.deb' Depends | grep -q libpng"
check "the .tar.gz holds the package's files" bash -c "
  diff <(cd '$root' && find . -type f | sort) \
       <(tar -tzf '$release/vortica-$version-linux-x86_64.tar.gz' | grep -v '/\$' | sed 's|^[^/]*/|./|' | sort)"

# The Windows zip.
(cd "$work" && cmake -E tar xf "$release/VTXPLug1-win64-$version.zip")
zipped=$work/VTXPLug1-win64-$version
check "the zip holds the DLL, its help, vxhost.exe and the read-me" \
  bash -c "[ \"\$(cd '$zipped' && ls | tr '\n' ' ')\" = 'README.txt VTXPLug1.HTML VTXPLug1.dll vxhost.exe ' ]"
system_dlls='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|shlwapi|ole32|oleaut32|advapi32|version|msvcrt|ucrtbase|uxtheme|msimg32|winmm|api-ms-win-.*)\.dll$'
for binary in VTXPLug1.dll vxhost.exe; do
  check "$binary needs only the system's DLLs" bash -c "
    imports=\$(x86_64-w64-mingw32-objdump -p '$zipped/$binary' | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n \"\$imports\" ] && ! grep -Ev '$system_dlls' <<<\"\$imports\""
done
resource_value() { # FILE NAME: a string value of the file's version resource (UTF-16 text)
  strings -el "$1" | grep -A1 -x "$2" | tail -1
}
versions_are_the_release() {
  [ "$(resource_value "$zipped/VTXPLug1.dll" FileVersion)" = "$version.0" ] &&
    [ "$(resource_value "$zipped/VTXPLug1.dll" ProductVersion)" = "$version.0" ] &&
    [ "$(resource_value "$zipped/vxhost.exe" ProductVersion)" = "$version.0" ] &&
    [[ "$(resource_value "$zipped/vxhost.exe" FileVersion)" == 16.* ]]
}
check "the DLL's versions and vxhost's product version are $version.0 (vxhost's file version 16.x)" \
  versions_are_the_release
check "the help document names release $version" grep -q "release $version of VTXPLug1.dll" "$zipped/VTXPLug1.HTML"
"$installed" sample "$work/sample.gif" >/dev/null
export VORTICA_WINDOWS_PREFIX=$repo/out/mingw/wineprefix-release
check "the zipped vxhost.exe builds the sample through the zipped DLL under Wine" bash -c "
  '$repo/tools/run-windows-test.sh' '$zipped/vxhost.exe' '$work/sample.gif' '$work/zip-result.gif' --quiet --press 1 --exit-after 120 &&
  head -c 6 '$work/zip-result.gif' | grep -q GIF89a"

# The playground site.
tar -xzf "$release/vortica-playground-$version.tar.gz" -C "$work"
unpacked=$work/vortica-playground-$version
check "the playground holds site/ with every file of the site, and serve.mjs beside it" bash -c "
  [ \"\$(ls '$unpacked' | tr '\n' ' ')\" = 'serve.mjs site ' ] &&
  diff <(sort '$repo/tools/release/site-files.txt') <(ls '$unpacked/site' | sort)"
check "the unpacked playground, served by its serve.mjs, loads in Chromium" \
  node "$repo/tools/release/check_site.mjs" "$unpacked" "$version" serve
check "the unpacked playground, served by a plain static server, loads in Chromium" \
  node "$repo/tools/release/check_site.mjs" "$unpacked" "$version" plain

[ $failed -eq 0 ] && echo "The release artifacts passed." || echo "Some release artifacts FAILED."
exit $failed
