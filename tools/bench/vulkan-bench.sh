#!/usr/bin/env bash
# Frames per second of the pixel-heavy Vulkan sample at a 1920x1080 client without the vulkan-1
# proxy and with it (render scale 75; each run ends before the controller may change the scale),
# run in alternating pairs so that drift of the machine's speed cancels out, printed with their
# ratio. Each pair also runs the game natively at the render size (1440x810): the boosted frame
# time less that one is what the filter passes and the proxy cost per frame. The filter passes' own
# GPU time as the boosted game measured it (its first performance report, event 205) is printed
# beside when there is one (the controller reports nothing below 10 fps). Build first.
#   tools/bench/vulkan-bench.sh [x64|Win32] [PAIRS] [SECONDS] [HEAVY]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-x64}" pairs="${2:-3}" seconds="${3:-7}" heavy="${4:-1000}"
game="$root/build/$arch/tests/samples/sample-vulkan.exe"
work="$root/build/bench/vulkan-$arch"
mkdir -p "$work"
# The controller's first report comes after its first five-second window; it may step the scale
# down only eight seconds after the swapchain was made.
awk -v s="$seconds" 'BEGIN { exit !(s > 5 && s < 8) }' || { echo "vulkan-bench: SECONDS must be above 5 and below 8" >&2; exit 2; }

# run NAME PROXY ARGS...: one run of the game into WORK/NAME; prints its frames per second.
run() {
  local name="$1" proxy="$2"
  shift 2
  local dir="$work/$name"
  rm -rf "$dir"
  TARVEX_PROXY_DIR="${TARVEX_PROXY_DIR:-$root/build/$arch/proxy-vulkan}" "$root/tools/run-game.sh" --proxy "$proxy" \
    --arch "$arch" --dir "$dir" "$game" --report report.txt --status-out status.txt "$@" >"$work/$name.log" 2>&1 ||
    { echo "vulkan-bench: the game failed, see $work/$name.log" >&2; exit 1; }
  sed -n 's/^fps=//p' "$dir/report.txt"
}
# Word N (from 1) of the first event 205 of the boosted run, divided by 100.
report_word() { awk -v n="$1" '$1 == "vulkan" && $2 == 205 { printf "%.2f", $(3 + n) / 100; exit }' "$work/boosted/status.txt"; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

common=(--seconds "$seconds" --heavy "$heavy")
echo "pixel-heavy Vulkan scene at 1920x1080 (heavy $heavy), $pairs pairs of $seconds s, $arch"
ratios=() natives=() boosts=() renders=() costs=() filters=()
for i in $(seq "$pairs"); do
  native="$(run native none --width 1920 --height 1080 "${common[@]}")"
  boosted="$(run boosted vulkan-1 --width 1920 --height 1080 "${common[@]}")"
  render="$(run render-size none --width 1440 --height 810 "${common[@]}")"
  buffer="$(sed -n 's/^lastBuffer=//p' "$work/boosted/report.txt")"
  [ "$buffer" = 1440x810 ] || { echo "vulkan-bench: the boosted game rendered at $buffer, not 1440x810" >&2; exit 1; }
  grep -q '^vulkan 731 ' "$work/boosted/status.txt" || { echo "vulkan-bench: the boosted run was not upscaled" >&2; exit 1; }
  filter="$(report_word 9)" frame="$(report_word 8)"
  natives+=("$native") boosts+=("$boosted") renders+=("$render")
  [ -z "$filter" ] || filters+=("$filter")
  ratios+=("$(awk -v a="$boosted" -v b="$native" 'BEGIN {printf "%.3f", a / b}')")
  costs+=("$(awk -v a="$boosted" -v r="$render" 'BEGIN {printf "%.2f", 1000 / a - 1000 / r}')")
  line="  pair $i: native $native fps, boosted $boosted fps, ratio ${ratios[-1]}; native at 1440x810 $render fps,"
  line+=" filter and proxy ${costs[-1]} ms per frame;"
  if [ -n "$filter" ]; then
    echo "$line boosted GPU frame $frame ms of which the filter $filter ms"
  else
    echo "$line no performance report (the controller reports nothing below 10 fps)"
  fi
done
echo "median: native $(printf '%s\n' "${natives[@]}" | median) fps, boosted $(printf '%s\n' "${boosts[@]}" | median) fps," \
  "boosted/native $(printf '%s\n' "${ratios[@]}" | median), native at the render size" \
  "$(printf '%s\n' "${renders[@]}" | median) fps, filter and proxy $(printf '%s\n' "${costs[@]}" | median) ms per frame," \
  "filter GPU time" \
  "$([ ${#filters[@]} -gt 0 ] && echo "$(printf '%s\n' "${filters[@]}" | median) ms per frame (${#filters[@]} reports)" || echo "not reported")"
