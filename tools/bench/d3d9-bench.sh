#!/usr/bin/env bash
# Frames per second of the pixel-heavy Direct3D 9 sample at a 1920x1080 client without the d3d9
# proxy and with it (render scale 75; the runs are shorter than the controller's first decision),
# in alternating pairs so that drift of the machine's speed cancels out, printed with their ratio.
# Each pair also runs the game natively at the render size (1440x810): the boosted frame time less
# that one is what the filter passes and the proxy cost per frame. The GPU times the proxy measured
# itself (event 623: the first timed frame and its filter passes) are printed beside. Last, the
# proxy's own time on the game's thread per filtered present, with the game's state saved as a
# whole-state block at every present (before) and as the passes' recorded state (after), side by
# side in one process (tests/d3d9/d3d9_present_bench.cpp). Build first.
#   tools/bench/d3d9-bench.sh [x64|Win32] [PAIRS] [SECONDS] [HEAVY]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-x64}" pairs="${2:-3}" seconds="${3:-6}" heavy="${4:-300}"
game="$root/build/$arch/tests/samples/sample-d3d9.exe"
# TARVEX_PROXY_DIR names another build's d3d9.dll to measure (an older one, for a before/after).
proxy_dir="${TARVEX_PROXY_DIR:-$root/build/$arch/proxy-d3d9}"
work="$root/build/bench/d3d9-$arch"
mkdir -p "$work"

# run NAME PROXY ARGS...: one run's frames per second as the game measured them.
run() {
  local name="$1" proxy="$2"
  shift 2
  local dir="$work/$name"
  rm -rf "$dir"
  TARVEX_PROXY_DIR="$proxy_dir" "$root/tools/run-game.sh" --proxy "$proxy" --arch "$arch" --dir "$dir" "$game" \
    --report report.txt --status-out status.txt "$@" >"$work/$name.log" 2>&1 ||
    { echo "d3d9-bench: the game failed, see $work/$name.log" >&2; exit 1; }
  sed -n 's/^fps=//p' "$dir/report.txt"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

common=(--seconds "$seconds" --heavy "$heavy")
echo "pixel-heavy Direct3D 9 scene (heavy $heavy), $pairs pairs of $seconds s, $arch"
ratios=() natives=() boosts=() renders=() costs=()
for i in $(seq "$pairs"); do
  native="$(run native none --width 1920 --height 1080 "${common[@]}")"
  boosted="$(run boosted d3d9 --width 1920 --height 1080 "${common[@]}")"
  render="$(run render-size none --width 1440 --height 810 "${common[@]}")"
  grep -q '^d3d9 607 ' "$work/boosted/status.txt" || { echo "d3d9-bench: the boosted run was not upscaled" >&2; exit 1; }
  gpu="$(sed -n 's/^d3d9 623 [0-9:.]* \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$work/boosted/status.txt")"
  natives+=("$native") boosts+=("$boosted") renders+=("$render")
  ratios+=("$(awk -v a="$boosted" -v b="$native" 'BEGIN {printf "%.3f", a / b}')")
  costs+=("$(awk -v a="$boosted" -v r="$render" 'BEGIN {printf "%.3f", 1000 / a - 1000 / r}')")
  echo "  pair $i: native $native fps, boosted $boosted fps, ratio ${ratios[-1]};" \
    "native at 1440x810 $render fps, filter and proxy ${costs[-1]} ms per frame;" \
    "first GPU timing ${gpu:+$(awk -v w="$gpu" 'BEGIN {split(w, t, " "); printf "frame %.2f ms, filter %.2f ms", t[1] / 100, t[2] / 100}')}"
done
echo "median: native $(printf '%s\n' "${natives[@]}" | median) fps, boosted $(printf '%s\n' "${boosts[@]}" | median) fps," \
  "boosted/native $(printf '%s\n' "${ratios[@]}" | median), native at the render size" \
  "$(printf '%s\n' "${renders[@]}" | median) fps, filter and proxy $(printf '%s\n' "${costs[@]}" | median) ms per frame"

echo "--- the proxy's own time per filtered present"
"$root/tools/wine-exec.sh" "$root/build/$arch/tests/d3d9/d3d9-present-bench.exe" 7 60 2>/dev/null
