#!/usr/bin/env bash
# Frames per second of the pixel-heavy Direct3D 11 sample at a 1920x1080 client without the dxgi
# proxy and with it (render scale 75; the runs are shorter than the controller's first decision),
# run in alternating pairs so that drift of the machine's speed cancels out, printed with their
# ratio; then the proxy's CPU cost per present on a swap chain it does not filter, and per
# Direct3D 12 viewport or render-target call it watches. Build first.
#   tools/bench/dxgi-bench.sh [x64|Win32] [PAIRS] [SECONDS] [HEAVY]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-x64}" pairs="${2:-3}" seconds="${3:-6}" heavy="${4:-1000}"
game="$root/build/$arch/tests/samples/sample-d3d11.exe"
work="$root/build/bench/dxgi-$arch"
mkdir -p "$work"

# fps PROXY ARGS...: one run's frames per second as the game measured them.
fps() {
  local proxy="$1"; shift
  local dir="$work/$proxy"
  rm -rf "$dir"
  "$root/tools/run-game.sh" --proxy "$proxy" --arch "$arch" --dir "$dir" "$game" --report report.txt "$@" \
    >"$work/$proxy.log" 2>&1 || { echo "dxgi-bench: the game failed, see $work/$proxy.log" >&2; exit 1; }
  sed -n 's/^fps=//p' "$dir/report.txt"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

heavy_args=(--width 1920 --height 1080 --seconds "$seconds" --heavy "$heavy")
echo "pixel-heavy scene at 1920x1080 (heavy $heavy), $pairs pairs of $seconds s, $arch"
ratios=() natives=() boosts=()
for i in $(seq "$pairs"); do
  native="$(fps none "${heavy_args[@]}")"
  boosted="$(fps dxgi "${heavy_args[@]}")"
  natives+=("$native") boosts+=("$boosted")
  ratios+=("$(awk -v a="$boosted" -v b="$native" 'BEGIN {printf "%.3f", a / b}')")
  echo "  pair $i: native $native fps, boosted $boosted fps, ratio ${ratios[-1]}"
done
echo "median: native $(printf '%s\n' "${natives[@]}" | median) fps, boosted $(printf '%s\n' "${boosts[@]}" | median) fps," \
  "boosted/native $(printf '%s\n' "${ratios[@]}" | median)"

source "$root/tools/wine-env.sh"
tarvex_start_wine
wine "$root/build/$arch/tests/dxgi/dxgi-present-bench.exe"
wine "$root/build/$arch/tests/dxgi/dxgi-list-hook-bench.exe"
