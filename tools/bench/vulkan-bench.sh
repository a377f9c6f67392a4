#!/usr/bin/env bash
# Frames per second of the pixel-heavy Vulkan sample at a 1920x1080 client without the vulkan-1
# proxy and with it (render scale 75; each run ends before the controller may change the scale),
# run in alternating pairs so that drift of the machine's speed cancels out, printed with their
# ratio, and the filter passes' own GPU time as the boosted game measured it (its first
# performance report, event 205). Build first.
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

# run PROXY ARGS...: one run of the game into WORK/PROXY.
run() {
  local proxy="$1"; shift
  local dir="$work/$proxy"
  rm -rf "$dir"
  TARVEX_PROXY_DIR="${TARVEX_PROXY_DIR:-$root/build/$arch/proxy-vulkan}" "$root/tools/run-game.sh" --proxy "$proxy" \
    --arch "$arch" --dir "$dir" "$game" --report report.txt --status-out status.txt "$@" >"$work/$proxy.log" 2>&1 ||
    { echo "vulkan-bench: the game failed, see $work/$proxy.log" >&2; exit 1; }
}
fps() { sed -n 's/^fps=//p' "$work/$1/report.txt"; }
# Word N (from 1) of the first event 205 of the boosted run, divided by 100.
report_word() { awk -v n="$1" '$1 == "vulkan" && $2 == 205 { printf "%.2f", $(3 + n) / 100; exit }' "$work/vulkan-1/status.txt"; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

heavy_args=(--width 1920 --height 1080 --seconds "$seconds" --heavy "$heavy")
echo "pixel-heavy Vulkan scene at 1920x1080 (heavy $heavy), $pairs pairs of $seconds s, $arch"
ratios=() natives=() boosts=() filters=()
for i in $(seq "$pairs"); do
  run none "${heavy_args[@]}"
  native="$(fps none)"
  run vulkan-1 "${heavy_args[@]}"
  boosted="$(fps vulkan-1)"
  buffer="$(sed -n 's/^lastBuffer=//p' "$work/vulkan-1/report.txt")"
  [ "$buffer" = 1440x810 ] || { echo "vulkan-bench: the boosted game rendered at $buffer, not 1440x810" >&2; exit 1; }
  filter="$(report_word 9)" frame="$(report_word 8)"
  natives+=("$native") boosts+=("$boosted") filters+=("${filter:-0}")
  ratios+=("$(awk -v a="$boosted" -v b="$native" 'BEGIN {printf "%.3f", a / b}')")
  echo "  pair $i: native $native fps, boosted $boosted fps, ratio ${ratios[-1]};" \
    "boosted GPU frame ${frame:-?} ms of which the filter ${filter:-?} ms"
done
echo "median: native $(printf '%s\n' "${natives[@]}" | median) fps, boosted $(printf '%s\n' "${boosts[@]}" | median) fps," \
  "boosted/native $(printf '%s\n' "${ratios[@]}" | median), filter $(printf '%s\n' "${filters[@]}" | median) ms per frame"
