#!/usr/bin/env bash
# One graphics API's part of the main job: its sample game without and with the boost side by
# side, the window against the filter's CPU reference of the frame the game drew, the pixel-heavy
# scene's frame rates with and without the boost (and natively at the render size, which gives
# the filter's cost), and the controller stepping the render scale down on a scene too slow for
# 60 fps. Prints the details; appends one line to SUMMARY. The shipped dist/ is not changed: each
# run gets the test bench's adapted copy of the proxy (tools/run-game.sh).
#   api-showcase.sh d3d9|d3d11|d3d12|vulkan OUT SUMMARY
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
api="$1" out="$2" summary="$3"
declare -A proxies=([d3d9]=d3d9 [d3d11]=dxgi [d3d12]=dxgi [vulkan]=vulkan-1)
declare -A words=([d3d9]=d3d9 [d3d11]=dxgi [d3d12]=dxgi [vulkan]=vulkan)
declare -A labels=([d3d9]="Direct3D 9" [d3d11]="Direct3D 11" [d3d12]="Direct3D 12" [vulkan]=Vulkan)
proxy="${proxies[$api]}" word="${words[$api]}" label="${labels[$api]}"
game="$root/build/x64/tests/samples/sample-$api.exe"
width="${TARVEX_DEMO_WIDTH:-1920}" height="${TARVEX_DEMO_HEIGHT:-1080}"
seconds="${TARVEX_DEMO_SECONDS:-5}" heavy="${TARVEX_DEMO_HEAVY:-1000}" slow_seconds="${TARVEX_DEMO_SLOW_SECONDS:-26}"
render_w=$((2 * ((width * 75 / 100 + 1) / 2))) render_h=$((2 * ((height * 75 + 100) / 200)))
# The Direct3D 9 proxy draws with the exact form of the filter's arithmetic (filter-check --exact).
check_args=(); [ "$api" != d3d9 ] || check_args=(--exact)
# Direct3D 12 runs on the newer lavapipe (tools/mesa-backports.sh): Wine 8's vkd3d reads no
# texture in a shader on Debian 12's.
[ "$api" != d3d12 ] || export VK_ICD_FILENAMES="$("$root/tools/mesa-backports.sh" --icd)"
mkdir -p "$out"
value() { sed -n "s/^$2=//p" "$out/$1/report.txt" 2>/dev/null | head -n 1; }
failed=""

# play NAME PROXY ARGS...: one run of the game in OUT/NAME; false (and noted) when it failed.
play() {
  local name="$1" with="$2"
  shift 2
  rm -rf "${out:?}/$name"
  bash "$root/tools/run-game.sh" --proxy "$with" --arch x64 --dir "$out/$name" "$game" \
    --report report.txt --status-out status.txt "$@" >"$out/$name.log" 2>&1 && return 0
  failed+=" $name"
  echo "  the $name run failed: $(value "$name" failure) (log: $out/$name.log)"
  return 1
}
fps_of() { awk -v f="$1" 'BEGIN { printf "%.1f", f }'; }

echo
echo "=== $label ($(basename "$game"), $proxy.dll)"
shown_max="" boost_line=""
if play native none --width "$width" --height "$height" --frames 30 --dump-input drawn.png --capture shown.png &&
  play boosted "$proxy" --width "$width" --height "$height" --frames 30 --dump-input drawn.png --capture shown.png; then
  convert "$out/native/shown.png" "$out/boosted/shown.png" +append "$out/side-by-side.png"
  echo "native:  rendered at $(value native lastBuffer)"
  echo "boosted: rendered at $(value boosted lastBuffer), upscaled to ${width}x${height};" \
    "status block mode $(sed -n "s/^block $word magic 0x[0-9A-F]* size [0-9]* mode \([0-9]\).*/\1/p" "$out/boosted/status.txt") (1: Upscaling, the boost is working)"
  echo "the two windows, native (left) and boosted (right): $out/side-by-side.png"
  boost_line="$("$root/build/host/bin/filter-check" "${check_args[@]}" "$out/boosted/drawn.png" "$out/boosted/shown.png")" ||
    failed+=" reference"
  echo "boosted window against the CPU reference of the frame the game drew: $boost_line"
  shown_max="$(sed -n 's/.*max difference \([0-9]*\/255\).*/\1/p' <<<"$boost_line")"
  echo "--- the boosted game's event log (code, time, words  # meaning):"
  # Each event with its meaning from tarvex-status's table.
  codes="$out/../codes.md"
  [ -s "$codes" ] || "$root/tools/wine-exec.sh" "$root/build/x64/tools/status-dump/tarvex-status.exe" --codes | tr -d '\r' >"$codes"
  grep "^$word " "$out/boosted/status.txt" | cut -d' ' -f2- | while read -r code rest; do
    echo "  $code $rest  # $(grep -m1 "^| $code |" "$codes" | cut -d'|' -f3 | sed 's/^ //; s/ $//')"
  done
fi

echo "--- the pixel-heavy scene (heavy $heavy, $seconds s per run)"
ratio="" native_fps="" boosted_fps=""
if play heavy-native none --width "$width" --height "$height" --seconds "$seconds" --heavy "$heavy" &&
  play heavy-boosted "$proxy" --width "$width" --height "$height" --seconds "$seconds" --heavy "$heavy" &&
  play heavy-render-size none --width "$render_w" --height "$render_h" --seconds "$seconds" --heavy "$heavy"; then
  native_fps="$(value heavy-native fps)" boosted_fps="$(value heavy-boosted fps)" render_fps="$(value heavy-render-size fps)"
  ratio="$(awk -v a="$boosted_fps" -v b="$native_fps" 'BEGIN { printf "%.2f", a / b }')"
  echo "without the boost: $(fps_of "$native_fps") fps at ${width}x${height}"
  echo "with the boost:    $(fps_of "$boosted_fps") fps (rendered at $(value heavy-boosted lastBuffer), upscaled)  ratio ${ratio}x"
  # The boosted frame less the same frame drawn natively at the render size is what the filter
  # passes and the proxy cost; with the scene's cost per pixel it gives the largest frame that
  # still fits a 60 fps budget, without and with the boost.
  awk -v a="$boosted_fps" -v r="$render_fps" -v rw="$render_w" -v rh="$render_h" -v w="$width" -v h="$height" 'BEGIN {
    filter = 1000 / a - 1000 / r; if (filter < 0) filter = 0
    perPixel = (1000 / r) / (rw * rh)
    native = 16.667 / perPixel; boosted = (16.667 - filter) / perPixel / (rw * rh / (w * h))
    printf "natively at the render size %.1f fps: the filter and proxy cost %.2f ms per frame\n", r, filter
    printf "pixel-count limit for 60 fps in this scene: %.2f megapixels natively, ", native / 1e6
    if (boosted > 0) printf "%.2f with the boost (after the filter'"'"'s cost)\n", boosted / 1e6
    else printf "none with the boost: the filter alone takes more than the 16.7 ms budget on this renderer\n"
  }'
fi

echo "--- the controller on a scene too slow for 60 fps"
# The controller decides only between 10 and 57 fps: the scene is fitted to this machine first,
# to about 25 fps at the start scale (as the end-to-end tests do).
size=(--width 1280 --height 720)
steps="" settled=""
if play calibrate "$proxy" "${size[@]}" --seconds 2 --heavy 1; then
  if awk -v f="$(value calibrate fps)" 'BEGIN { exit !(f < 60) }'; then size=(--width 800 --height 450); fi
  slow=300
  for attempt in 1 2 3; do
    play calibrate "$proxy" "${size[@]}" --seconds 3 --heavy "$slow" || break
    fps="$(value calibrate fps)"
    slow="$(awk -v h="$slow" -v f="$fps" 'BEGIN { n = int(h * f / 25); if (n < 1) n = 1; if (n > 2000) n = 2000; print n }')"
    awk -v f="$fps" 'BEGIN { exit !(f > 18 && f < 35) }' && break
  done
  if play slow "$proxy" "${size[@]}" --seconds "$slow_seconds" --heavy "$slow"; then
    echo "${size[1]}x${size[3]} client, heavy $slow, $slow_seconds s; each change of the render scale (event 208):"
    printf '  %8s  %12s  %s\n' "time" "scale" "fps measured before the change"
    awk -v w="$word" '$1 == w { split($3, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3] }
      $1 == w && $2 == 100 { start = s }
      $1 == w && $2 == 208 { printf "  %7.1fs  %5d -> %3d  %.1f\n", s - start, $4, $5, $6 / 100 }' "$out/slow/status.txt" |
      tee "$out/slow/steps.txt"
    steps="$(awk '{ printf " -> %s", $4 }' "$out/slow/steps.txt")"
    # A performance report (event 205) after the last change is the frame rate once it settled.
    settled="$(awk -v w="$word" '$1 == w && $2 == 208 { last = NR } $1 == w && $2 == 205 && last { fps = $9 / 100; scale = $4 }
      END { if (fps != "") printf "%.1f fps at scale %d", fps, scale }' "$out/slow/status.txt")"
    [ -n "$steps" ] || echo "  (no change of the render scale)"
    echo "after it settled: ${settled:-no performance report after the last change} (the game ended at $(value slow lastBuffer))"
  fi
fi

printf '%-12s %-13s %-10s %-28s %s\n' "$label" "${shown_max:-?}" "${ratio:+${ratio}x}" \
  "${native_fps:+$(fps_of "$native_fps") -> $(fps_of "$boosted_fps") fps}" \
  "75${steps:- (no change)}${settled:+, then $settled}${failed:+  FAILED:$failed}" >>"$summary"
[ -z "$failed" ]
