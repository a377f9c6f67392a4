#!/usr/bin/env bash
# Frames per second of the pixel-heavy Direct3D 12 sample at a 1920x1080 client without the dxgi
# proxy and with it (render scale 75; each run ends before the controller's first possible scale
# change at 10 s), in alternating pairs so that drift of the machine's speed cancels out, printed
# with their ratio and the filter passes' own GPU time from the back-end's timestamps (the
# controller's report, event 205, after the first five seconds). At scale 75 the game draws 0.5625
# of the pixels, so 1/0.5625 = 1.78 is the most the boost can give. Runs on the newer lavapipe
# (tools/mesa-backports.sh), as the Direct3D 12 tests do. Build first.
#   tools/bench/d3d12-bench.sh [x64|Win32] [PAIRS] [SECONDS] [HEAVY]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-x64}" pairs="${2:-3}" seconds="${3:-8}" heavy="${4:-400}"
game="$root/build/$arch/tests/samples/sample-d3d12.exe"
work="$root/build/bench/d3d12-$arch"
mkdir -p "$work"
icd="$("$root/tools/mesa-backports.sh" --icd)"
[ -n "$icd" ] || { echo "d3d12-bench: no newer lavapipe (run tools/mesa-backports.sh)" >&2; exit 1; }
export VK_ICD_FILENAMES="$icd"

# run PROXY ARGS...: one run into WORK/PROXY; prints its frames per second as the game measured them.
run() {
  local proxy="$1"; shift
  local dir="$work/$proxy"
  rm -rf "$dir"
  "$root/tools/run-game.sh" --proxy "$proxy" --arch "$arch" --dir "$dir" "$game" --report report.txt \
    --status-out status.txt "$@" >"$work/$proxy.log" 2>&1 || { echo "d3d12-bench: the game failed, see $work/$proxy.log" >&2; exit 1; }
  sed -n 's/^fps=//p' "$dir/report.txt"
}

# Word N of the boosted run's first event 205 (hundredths).
report_word() { awk -v n="$1" '$1 == "dxgi" && $2 == 205 { print $(n + 3) / 100; exit }' "$work/dxgi/status.txt"; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

args=(--width 1920 --height 1080 --seconds "$seconds" --heavy "$heavy")
echo "pixel-heavy Direct3D 12 scene at 1920x1080 (heavy $heavy), $pairs pairs of $seconds s, $arch"
ratios=() natives=() boosts=() filters=()
for i in $(seq "$pairs"); do
  native="$(run none "${args[@]}")"
  boosted="$(run dxgi "${args[@]}")"
  grep -q '^dxgi 307 .* 1440 810 75 1920 1080 0$' "$work/dxgi/status.txt" ||
    { echo "d3d12-bench: the boosted run was not set up at 1440x810 (see $work/dxgi/status.txt)" >&2; exit 1; }
  filter="$(report_word 9)" frame="$(report_word 8)"
  natives+=("$native") boosts+=("$boosted")
  [ -z "$filter" ] || filters+=("$filter")
  ratios+=("$(awk -v a="$boosted" -v b="$native" 'BEGIN {printf "%.3f", a / b}')")
  echo "  pair $i: native $native fps, boosted $boosted fps, ratio ${ratios[-1]};" \
    "boosted GPU time per frame ${frame:-?} ms, of it the filter ${filter:-?} ms"
done
echo "median: native $(printf '%s\n' "${natives[@]}" | median) fps, boosted $(printf '%s\n' "${boosts[@]}" | median) fps," \
  "boosted/native $(printf '%s\n' "${ratios[@]}" | median) (pixel-count limit 1.778)," \
  "filter $([ ${#filters[@]} -gt 0 ] && printf '%s\n' "${filters[@]}" | median || echo '?') ms per frame"
