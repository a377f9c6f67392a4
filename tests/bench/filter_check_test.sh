#!/usr/bin/env bash
# filter-check compares a window with the filter's CPU reference of the frame the game drew: a flat
# frame upscales to the same flat colour (PASS), another colour fails (1), and every bad input is
# named with exit 2: an unknown option, a missing file, a bad sharpness, a window smaller than the
# frame (the files swapped).   filter_check_test.sh FILTER-CHECK WORKDIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work"
cd "$work" || exit 1
convert -size 8x6 xc:'rgb(200,100,50)' frame.png
convert -size 16x12 xc:'rgb(200,100,50)' window.png
convert -size 16x12 xc:'rgb(40,100,50)' other.png
convert -size 16x4 xc:'rgb(200,100,50)' flat-strip.png
printf 'no picture' > text.png
source "$here/cases.sh"

# want exit | text on stdout or stderr | arguments
declare -a cases=(
  "0|8x6 -> 16x12, max difference 0/255 (allowed 1)|frame.png window.png"
  "0|8x6 -> 8x6, max difference 0/255|--exact frame.png frame.png"
  "0|: PASS|--sharpness -1 frame.png window.png"
  "1|: FAIL|frame.png other.png"
  "0|usage: filter-check [--sharpness S] [--exact] INPUT OUTPUT|--help"
  "2|OUTPUT 8x6 is smaller than INPUT 16x12: the filter only upscales|window.png frame.png"
  "2|OUTPUT 16x4 is smaller than INPUT 8x6|frame.png flat-strip.png"
  "2|unknown option '--approximate'|--approximate frame.png window.png"
  "2|unknown option '-x'|-x frame.png window.png"
  "2|--sharpness needs a value|--sharpness"
  "2|sharpness 'soft' is not a finite number|--sharpness soft frame.png window.png"
  "2|sharpness 'inf' is not a finite number|--sharpness inf frame.png window.png"
  "2|expected INPUT and OUTPUT, got 1 files|frame.png"
  "2|expected INPUT and OUTPUT, got 3 files|frame.png window.png other.png"
  "2|filter-check:|frame.png missing.png"
  "2|filter-check:|text.png window.png"
)
run_cases "$tool" "${cases[@]}"
[ $status = 0 ] && echo "filter-check: all cases passed"
exit $status
