#!/usr/bin/env bash
# The main job: set up the machine, build everything, then run the bundled Direct3D 11 sample
# game at a 1920x1080 client without and with the boost, and show what happened: the two frames
# the window showed side by side, the proxy's event log and the frame rates.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/setup.sh
bash tools/build.sh

# One display and wine server for every run below, ended with the job: the games' runs find the
# display and start none of their own.
source tools/wine-env.sh
tarvex_start_display
export DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; tarvex_stop_display' EXIT

out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out"
game="$root/build/x64/tests/samples/sample-d3d11.exe"
width="${TARVEX_DEMO_WIDTH:-1920}" height="${TARVEX_DEMO_HEIGHT:-1080}"
seconds="${TARVEX_DEMO_SECONDS:-8}" heavy="${TARVEX_DEMO_HEAVY:-1000}"
value() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# play NAME PROXY ARGS...: one run of the game in build/demo/NAME.
play() {
  local name="$1" proxy="$2"
  shift 2
  bash tools/run-game.sh --proxy "$proxy" --arch x64 --dir "$out/$name" "$game" --width "$width" --height "$height" \
    --report report.txt "$@" >"$out/$name.log" 2>&1 || { echo "demo: the game failed, see $out/$name.log" >&2; exit 1; }
}

echo
echo "=== The Direct3D 11 sample game at a ${width}x${height} client"
play native none --frames 60 --capture shown.png
play boosted dxgi --frames 60 --capture shown.png --status-out status.txt
convert "$out/native/shown.png" "$out/boosted/shown.png" +append "$out/side-by-side.png"
echo "native:  the game rendered at $(value "$out/native/report.txt" lastBuffer)"
echo "boosted: the game rendered at $(value "$out/boosted/report.txt" lastBuffer), upscaled to ${width}x${height}"
echo "what the window showed, native (left) and boosted (right): $out/side-by-side.png"
echo
echo "--- the boosted game's status block: header, then code, time of day, payload words per event"
cat "$out/boosted/status.txt"

echo
echo "=== Frame rates of the pixel-heavy scene (${seconds} s each)"
play heavy-native none --seconds "$seconds" --heavy "$heavy"
play heavy-boosted dxgi --seconds "$seconds" --heavy "$heavy"
native_fps="$(value "$out/heavy-native/report.txt" fps)"
boosted_fps="$(value "$out/heavy-boosted/report.txt" fps)"
echo "without the boost: $native_fps fps at $(value "$out/heavy-native/report.txt" lastBuffer)"
echo "with the boost:    $boosted_fps fps at $(value "$out/heavy-boosted/report.txt" lastBuffer) upscaled to ${width}x${height}"
echo "speed-up: $(awk -v a="$boosted_fps" -v b="$native_fps" 'BEGIN {printf "%.2f", a / b}')x"
