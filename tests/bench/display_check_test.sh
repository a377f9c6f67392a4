#!/usr/bin/env bash
# wine-env.sh's display check, as the test scripts call it (under pipefail): a display is used
# when it is at least 2800x1800, whatever else xdpyinfo prints after the size (a real one prints
# about 100 KB, more than a pipe holds), and not when it is smaller, gives no size or does not answer.
#   display_check_test.sh WORKDIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$1"
rm -rf "$work"; mkdir -p "$work/bin"
status=0
fail() { echo "FAIL: $*"; status=1; }

# A stand-in xdpyinfo: the size in XDPYINFO_SIZE ("none": no size line), then XDPYINFO_TAIL_KB of
# visuals; XDPYINFO_EXIT is its exit status.
cat >"$work/bin/xdpyinfo" <<'STANDIN'
#!/usr/bin/env bash
echo "name of display:    $DISPLAY"
[ "$XDPYINFO_SIZE" = none ] || echo "  dimensions:    $XDPYINFO_SIZE pixels (711x457 millimeters)"
line="    visual:  visual id: 0x21  class: TrueColor  depth: 24 planes  available colormap entries: 256"
for _ in $(seq $((XDPYINFO_TAIL_KB * 1024 / ${#line}))); do echo "$line"; done
exit "$XDPYINFO_EXIT"
STANDIN
chmod +x "$work/bin/xdpyinfo"

# size | visuals after it, KB | xdpyinfo's exit | whether the display fits
declare -a cases=(
  "2800x1800|512|0|yes"
  "3840x2160|512|0|yes"
  "2800x1800|0|0|yes"
  "1024x768|512|0|no"
  "2800x1000|512|0|no"
  "2000x1800|0|0|no"
  "none|512|0|no"
  "2800x1800|0|1|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r size tail code want <<<"$c"
  got="$(PATH="$work/bin:$PATH" DISPLAY=:0 XDPYINFO_SIZE="$size" XDPYINFO_TAIL_KB="$tail" XDPYINFO_EXIT="$code" \
    bash -c 'set -o pipefail; source "$1/tools/wine-env.sh"; if tarvex_display_fits; then echo yes; else echo no; fi' _ "$root")"
  [ "$got" = "$want" ] || fail "size $size, ${tail} KB after it, exit $code: fits $got, expected $want"
done
[ "$status" = 0 ] && echo "display check: all ${#cases[@]} cases as expected"
exit $status
