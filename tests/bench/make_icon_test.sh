#!/usr/bin/env bash
# make-icon writes the icon only to a .ico file named on its command line; --help and every bad
# command line answer without writing anything.   make_icon_test.sh MAKE-ICON WORKDIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work"
cd "$work" || exit 1
source "$here/cases.sh"

# want exit | text on stdout or stderr | arguments (split at spaces)
declare -a cases=(
  "0|usage: make-icon OUT.ico|--help"
  "0|usage: make-icon OUT.ico|-h"
  "2|expected one argument|"
  "2|expected one argument|a.ico b.ico"
  "2|unknown option '--out'|--out"
  "2|unknown option '-o'|-o"
  "2|'icon.png' does not end in .ico|icon.png"
  "2|'ico' does not end in .ico|ico"
  "1|cannot write $work/missing/tarvex.ico|$work/missing/tarvex.ico"
)
for c in "${cases[@]}"; do
  run_cases "$tool" "$c"
  [ -z "$(ls -A | grep -v '^out.txt$')" ] || fail "'$c': left files behind: $(ls -A)"
done

# The real thing: an icon directory of eight PNG images, 16 to 256 pixels.
"$tool" Tarvex.ICO > out.txt 2>&1 || fail "Tarvex.ICO: exit $? ($(cat out.txt))"
[ "$(od -An -tx1 -N6 Tarvex.ICO | tr -d ' ')" = 000001000800 ] || fail "Tarvex.ICO is no icon of eight images"
[ "$(grep -c $'\x89PNG' Tarvex.ICO)" -ge 1 ] || fail "Tarvex.ICO holds no PNG image"
[ $status = 0 ] && echo "make-icon: all cases passed"
exit $status
