#!/usr/bin/env bash
# image-diff's limits apply to the colour channels only: a difference in alpha alone passes and
# is printed apart, and the mean is over red, green and blue.   image_diff_test.sh IMAGE-DIFF WORKDIR
set -uo pipefail
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work"
# 4x2 images: the reference, one with other alpha, one whose red differs by 6 everywhere.
convert -size 4x2 xc:'rgba(10,20,30,1.0)' "$work/ref.png"
convert -size 4x2 xc:'rgba(10,20,30,0.0)' "$work/alpha.png"
convert -size 4x2 xc:'rgba(16,20,30,1.0)' "$work/red.png"
status=0
fail() { echo "FAIL: $*"; status=1; }

# want exit | text in the output | image | options
declare -a cases=(
  "0|max 0 (r 0 g 0 b 0; alpha 255, not counted)|alpha.png|--max 0 --mean 0"
  "0|mean 0.0000|alpha.png|--max 0"
  "1|max 6 (r 6 g 0 b 0; alpha 0, not counted)|red.png|--max 5"
  "0|mean 2.0000|red.png|--max 6 --mean 2"
  "1|mean 2.0000|red.png|--max 6 --mean 1.9"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text image options <<< "$c"
  # shellcheck disable=SC2086
  out="$("$tool" "$work/ref.png" "$work/$image" $options)"
  got=$?
  [ "$got" = "$want" ] || fail "$image $options: exit $got, expected $want ($out)"
  [[ "$out" == *"$text"* ]] || fail "$image $options: no '$text' in: $out"
done
[ $status = 0 ] && echo "image-diff: all cases passed"
exit $status
