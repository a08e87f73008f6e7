#!/usr/bin/env bash
# Checks the help document against vortica's own effect listing: every parameter's settings
# key appears in the page with the range and default that 'vortica effects' prints (as the
# file holds them).
#   check_help_document.sh PAGE VORTICA [WORDS...]
set -u
page=$1
shift
listing=$("$@" effects) || { echo "vortica effects failed"; exit 1; }
checked=0 failed=0
while read -r key range default; do
  minimum=${range%..*} maximum=${range#*..}
  row=$(grep -o "<tr>.*<code>$key</code></td></tr>" "$page")
  if [ -z "$row" ]; then
    echo "missing from the page: $key"; failed=1; continue
  fi
  case "$row" in
    *"<td>$minimum to $maximum</td><td>$default</td>"* | *"(in the file $minimum to $maximum)</td>"*"(in the file $default)</td>"*) ;;
    *"check box"*) [ "$range" = "0..1" ] || { echo "$key: a check box with range $range"; failed=1; } ;;
    *list*) ;;
    *) echo "$key: the page does not say $range, default $default: $row"; failed=1 ;;
  esac
  checked=$((checked + 1))
done < <(echo "$listing" | tr -d '\r' | grep -o 'Style[0-9]\{3\}[A-Za-z]* *[-0-9]*\.\.[-0-9]* *[-0-9]*')
echo "checked $checked parameters"
[ "$checked" -gt 0 ] && [ $failed -eq 0 ]
