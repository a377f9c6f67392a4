#!/usr/bin/env bash
# One graphics API's part of the main job: its sample game without and with the boost side by
# side, the boosted window against the filter's CPU reference of the frame the game drew, and the
# pixel-heavy scene's frame rates with and without the boost (and natively at the render size,
# which gives the filter's cost). Prints the details; writes OUT/summary.txt, one line for the
# main job's table. The shipped dist/ is not changed: each run gets the test bench's adapted copy
# of the proxy (tools/run-game.sh). The controller's part is tools/demo/controller.sh.
#   api-showcase.sh d3d9|d3d11|d3d12|vulkan OUT
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# = 2 ] || { echo "usage: api-showcase.sh d3d9|d3d11|d3d12|vulkan OUT" >&2; exit 2; }
api="$1" out="$2"
case "$api" in d3d9 | d3d11 | d3d12 | vulkan) ;; *) echo "api-showcase.sh: unknown API '$api'" >&2; exit 2 ;; esac
source "$root/tools/demo/lib.sh"
width="${TARVEX_DEMO_WIDTH:-1920}" height="${TARVEX_DEMO_HEIGHT:-1080}"
seconds="${TARVEX_DEMO_SECONDS:-5}" heavy="${TARVEX_DEMO_HEAVY:-1000}"
render_w=$((2 * ((width * 75 / 100 + 1) / 2))) render_h=$((2 * ((height * 75 + 100) / 200)))
# The filter's forms: Shader Model 5 and SPIR-V compute its reciprocals with the fast integer
# approximations the filter is written with; Shader Model 3 (Direct3D 9) has no such integer
# arithmetic and computes them exactly, which on edges gives up to 58/255 other values, by design.
# Each window is compared with the reference of its own form.
if [ "$api" = d3d9 ]; then
  check_args=(--exact) form="exact form"
  form_why="Shader Model 3 has no reciprocal approximation, so the Direct3D 9 proxy computes the filter's reciprocals exactly; this form differs from the approximate one by up to 58/255 on edges, by design"
else
  check_args=() form="approximate form"
  form_why="the reciprocal approximations of the filter as written, which its Shader Model 5 and SPIR-V forms compute"
fi
mkdir -p "$out"
failed=""
run() { # NAME PROXY ARGS...
  local name="$1" with="$2"
  shift 2
  play "$out/$name" "$with" "$@" || { failed+=" $name"; return 1; }
}

echo
echo "=== $label ($(basename "$game"), $proxy.dll)"
shown_max="" ratio="" native_fps="" boosted_fps=""
progress 15 "$label: the sample game at ${width}x${height} without and with the boost (two runs of 30 frames)"
if run native none --width "$width" --height "$height" --frames 30 --dump-input drawn.png --capture shown.png &&
  run boosted "$proxy" --width "$width" --height "$height" --frames 30 --dump-input drawn.png --capture shown.png; then
  convert "$out/native/shown.png" "$out/boosted/shown.png" +append "$out/side-by-side.png"
  echo "native:  the game renders at $(value "$out/native" lastBuffer), its window's size"
  echo "boosted: the game renders at $(value "$out/boosted" lastBuffer) (its render size, 75 % of each side), the window shows the"
  echo "  frame upscaled to ${width}x${height}; status block mode" \
    "$(sed -n "s/^block $word magic 0x[0-9A-F]* size [0-9]* mode \([0-9]\).*/\1/p" "$out/boosted/status.txt") (1: Upscaling, the boost is working)"
  echo "the two windows, native (left) and boosted (right): $out/side-by-side.png"
  progress 15 "$label: comparing the boosted window with the filter's CPU reference of the frame the game drew"
  check="$("$root/build/host/bin/filter-check" "${check_args[@]}" "$out/boosted/drawn.png" "$out/boosted/shown.png")" ||
    failed+=" reference"
  echo "boosted window against the CPU reference of the frame the game drew, in its $form ($form_why):"
  echo "  $check"
  shown_max="$(sed -n 's/.*max difference \([0-9]*\/255\).*/\1/p' <<<"$check")"
  echo "--- the boosted game's event log (code, time, words  # meaning):"
  # Each event with its meaning from tarvex-status's table.
  codes="$out/../codes.md"
  [ -s "$codes" ] || "$root/tools/wine-exec.sh" "$root/build/x64/tools/status-dump/tarvex-status.exe" --codes | tr -d '\r' >"$codes"
  grep "^$word " "$out/boosted/status.txt" | cut -d' ' -f2- | while read -r code rest; do
    echo "  $code $rest  # $(grep -m1 "^| $code |" "$codes" | cut -d'|' -f3 | sed 's/^ //; s/ $//')"
  done
fi

echo "--- the pixel-heavy scene (heavy $heavy, $seconds s per run)"
progress $((3 * seconds + 10)) "$label: the pixel-heavy scene, three runs of $seconds s (without the boost, with it, natively at the render size)"
if run heavy-native none --width "$width" --height "$height" --seconds "$seconds" --heavy "$heavy" &&
  run heavy-boosted "$proxy" --width "$width" --height "$height" --seconds "$seconds" --heavy "$heavy" &&
  run heavy-render-size none --width "$render_w" --height "$render_h" --seconds "$seconds" --heavy "$heavy"; then
  native_fps="$(value "$out/heavy-native" fps)" boosted_fps="$(value "$out/heavy-boosted" fps)"
  render_fps="$(value "$out/heavy-render-size" fps)"
  ratio="$(awk -v a="$boosted_fps" -v b="$native_fps" 'BEGIN { printf "%.2f", a / b }')"
  echo "without the boost: $(fps_of "$native_fps") fps at ${width}x${height}"
  echo "with the boost:    $(fps_of "$boosted_fps") fps (rendered at $(value "$out/heavy-boosted" lastBuffer), upscaled)  ratio ${ratio}x"
  # The boosted frame less the same frame drawn natively at the render size is what the filter
  # passes and the proxy cost. Both the scene's cost and the filter's grow with the pixels: per
  # window pixel the scene costs s natively and 0.5625 s boosted (75 % of each side), and the
  # filter f more; so the largest window at 60 fps is 16.7 ms / s natively and 16.7 ms /
  # (0.5625 s + f) boosted, counted in the window's own pixels (what the player sees) in both.
  awk -v a="$boosted_fps" -v r="$render_fps" -v rw="$render_w" -v rh="$render_h" -v w="$width" -v h="$height" 'BEGIN {
    filter = 1000 / a - 1000 / r; if (filter < 0) filter = 0
    scene = (1000 / r) / (rw * rh); share = rw * rh / (w * h); f = filter / (w * h)
    native = 16.667 / scene; boosted = 16.667 / (scene * share + f)
    printf "natively at the render size %.1f fps: the filter and the proxy cost %.2f ms a frame at this window\n", r, filter
    printf "largest window that runs this scene at 60 fps, in window pixels (what the player sees): %.2f megapixels\n", native / 1e6
    printf "  natively (the game draws each of them), %.2f with the boost (the game draws %d %% of them, the filter\n", boosted / 1e6, share * 100 + 0.5
    printf "  fills the window)"
    if (boosted < native) printf "; smaller with the boost here: on this software renderer the filter costs more per window\n  pixel than the %d %% of the scene it saves; on a GPU it takes a fraction of a millisecond\n", 100 - share * 100 + 0.5
    else printf "\n"
  }'
fi

printf '%-12s %-28s %s\n' "$label" "${shown_max:-?} ($form)" \
  "${native_fps:+$(fps_of "$native_fps") -> $(fps_of "$boosted_fps") fps (${ratio}x)}${failed:+  FAILED:$failed}" >"$out/summary.txt"
[ -z "$failed" ]
