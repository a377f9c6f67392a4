#!/usr/bin/env bash
# image-diff's limits apply to the colour channels only: a difference in alpha alone passes and
# is printed apart, and the mean is over red, green and blue; each comparison ends with its limits
# and verdict; a bad command line is named, exits 2 and compares nothing.
#   image_diff_test.sh IMAGE-DIFF WORKDIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work"
# 4x2 images: the reference, one with other alpha, one whose red differs by 6 everywhere.
convert -size 4x2 xc:'rgba(10,20,30,1.0)' "$work/ref.png"
convert -size 4x2 xc:'rgba(10,20,30,0.0)' "$work/alpha.png"
convert -size 4x2 xc:'rgba(16,20,30,1.0)' "$work/red.png"
source "$here/cases.sh"

# want exit | text in the output | image | options
declare -a cases=(
  "0|max 0 (r 0 g 0 b 0; alpha 255, not counted)|alpha.png|--max 0 --mean 0"
  "0|mean 0.0000; allowed max 0, mean any: PASS|alpha.png|--max 0"
  "1|max 6 (r 6 g 0 b 0; alpha 0, not counted)|red.png|--max 5"
  "1|allowed max 5, mean any: FAIL|red.png|--max 5"
  "0|mean 2.0000; allowed max 6, mean 2.0000: PASS|red.png|--max 6 --mean 2"
  "1|mean 2.0000; allowed max 6, mean 1.9000: FAIL|red.png|--mean 1.9 --max 6"
  "0|allowed max 255, mean any: PASS|red.png|--max 255"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text image options <<< "$c"
  # shellcheck disable=SC2086
  "$tool" "$work/ref.png" "$work/$image" $options > "$work/out.txt" 2>&1
  expect_answer "$image $options" "$want" "$?" "$text" "$work/out.txt"
done

convert -size 3x2 xc:'rgba(10,20,30,1.0)' "$work/small.png"
printf 'not an image' > "$work/text.png"
# want exit | text on stdout or stderr | arguments (split at spaces; A and B are images in WORKDIR)
declare -a bad=(
  "0|usage: image-diff A B|--help"
  "1|sizes differ: 4x2 and 3x2: FAIL|ref.png small.png"
  "2|--max 'abc' is not a whole number from 0 to 255|ref.png red.png --max abc"
  "2|--max '-5' is not a whole number from 0 to 255|ref.png red.png --max -5"
  "2|--max '256' is not a whole number from 0 to 255|ref.png red.png --max 256"
  "2|--max '1.5' is not a whole number from 0 to 255|ref.png red.png --max 1.5"
  "2|--max needs a value|ref.png red.png --max"
  "2|--mean 'x' is not a number from 0|ref.png red.png --mean x"
  "2|--mean '-1' is not a number from 0|ref.png red.png --mean -1"
  "2|--mean 'nan' is not a number from 0|ref.png red.png --mean nan"
  "2|--mean '2e' is not a number from 0|ref.png red.png --mean 2e"
  "2|unknown option '--maximum'|ref.png red.png --maximum 3"
  "2|expected two images, got 1|ref.png"
  "2|expected two images, got 0|"
  "2|one image too many: 'alpha.png'|ref.png red.png alpha.png"
  "2|text.png:|ref.png text.png"
  "2|missing.png:|ref.png missing.png"
)
cd "$work" || exit 1
for c in "${bad[@]}"; do
  run_cases "$tool" "$c"
  want="${c%%|*}"
  [ "$want" = 0 ] || [ "$want" = 1 ] || ! grep -q '^size ' out.txt || fail "'$c': compared anyway"
done
[ $status = 0 ] && echo "image-diff: all cases passed"
exit $status
