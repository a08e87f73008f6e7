#!/usr/bin/env bash
# Checks the manual page and the bash completion against the program they describe:
# the page renders without warnings, holds every line that 'vortica --help' and each
# 'vortica COMMAND --help' print, and names the version 'vortica --version' prints; the
# completion offers what a user types next (a table of command lines and the words offered).
#   check_cli_documents.sh MANPAGE COMPLETION VORTICA
set -u
page=$1 completion=$2 vortica=$3
failed=0
fail() { echo "FAILED: $*"; failed=1; }
squeeze() { tr -s ' \t' ' ' | sed 's/^ //; s/ $//'; }

warnings=$(MANWIDTH=200 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
rendered=$(MANWIDTH=200 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | col -b | squeeze)
[ -n "$rendered" ] || fail "man -l renders nothing"

# The page fits a terminal of 80 columns, as the help texts do.
wide=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b | awk 'length > 80')
[ -z "$wide" ] || fail "lines of the page pass 80 columns at MANWIDTH=80: $wide"
for command in "" apply preview convert sample effects keys; do
  wide=$("$vortica" $command --help | awk 'length > 80')
  [ -z "$wide" ] || fail "vortica $command --help passes 80 columns: $wide"
done

version=$("$vortica" --version | awk '{print $2}')
[ -n "$version" ] || fail "vortica --version prints no version"
grep -q "^\.TH VORTICA 1 \"\" \"vortica $version\"" "$page" || fail "the page does not name version $version"

checked=0
for command in "" apply preview convert sample effects keys; do
  help=$("$vortica" $command --help) || fail "vortica $command --help failed"
  while IFS= read -r line; do
    line=$(printf '%s\n' "$line" | squeeze)
    [ -z "$line" ] && continue
    case "$line" in "usage: vortica COMMAND"*) continue ;; esac  # the synopsis lists each command
    grep -qxF -- "$line" <<<"$rendered" || fail "vortica $command --help: not in the page: $line"
    checked=$((checked + 1))
  done <<<"$help"
done
echo "manual page: $checked help lines found"

# Completion: COMP_WORDS as bash splits the line, the word being completed last.
offered() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vortica; printf "%s\n" "${COMPREPLY[@]}"' \
    completion "$completion" "$@" 2>&1
}
while IFS='|' read -r words expected; do
  [ -z "$words" ] && continue
  read -r -a argv <<<"$words"
  [[ "$words" == *" " ]] && argv+=("")
  got=$(offered vortica "${argv[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "completion of 'vortica $words': got '$got', want '$expected'"
done <<'EOF'
ap|apply
--v|--version
apply in.gif out.gif --effect Len|Lens\ Flare
apply in.gif out.gif --effect Sw|Swirl
apply in.gif out.gif --set Style015A|Style015Angle=
apply in.gif out.gif --palette Match|Match\ original
apply in.gif out.gif --format |anm gif png
apply in.gif out.gif --dit|--dither --dither-rounding
apply in.gif out.gif --dither-rounding |floor nearest zero
apply in.gif out.gif --no-s|--no-supercompress
preview in.gif out.png --si|--size
convert in.gif out.gif --jo|--jobs
convert in.gif out.gif --del|--delay
apply in.gif out.gif --delay |
preview in.gif out.png --del|
sample out.gif --fr|--frames
help a|apply
keys --s|
convert in.gif out.gif --te|
sample out.gif --ef|
EOF

# A file name with spaces is offered whole.
folder=$(mktemp -d)
touch "$folder/my file.gif"
got=$(cd "$folder" && offered vortica apply my)
[ "$got" = "my file.gif" ] || fail "completion of 'vortica apply my' beside 'my file.gif': got '$got'"
rm -r "$folder"

# Every effect and every key the program lists is offered.
effects=0
while read -r effect; do
  [ -n "$effect" ] || continue
  effects=$((effects + 1))
  got=$(offered vortica apply a b --effect "${effect%% *}")
  grep -qxF -- "$(printf '%q' "$effect")" <<<"$got" || fail "effect not offered: $effect"
done < <("$vortica" effects | sed -n 's/^[0-9]\+ \+\(.*[^ ]\) \+[0-9]\+ .*/\1/p' | sed 's/  .*//')
keys=$(offered vortica apply a b --set "")
count=0
while read -r key _; do
  count=$((count + 1))
  grep -qxF -- "$key=" <<<"$keys" || fail "key not offered: $key"
done < <("$vortica" keys | tail -n +2)
[ $effects -eq 20 ] || fail "vortica effects listed $effects effects, not 20"
[ $count -gt 0 ] || fail "vortica keys listed nothing"
echo "completion: $effects effects and $count keys checked"
[ $failed -eq 0 ]
