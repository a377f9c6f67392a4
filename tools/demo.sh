#!/usr/bin/env bash
# The main job: set up the machine, build everything, then show what a user of Tarvex gets, for
# each graphics API with a sample game (Direct3D 9, 11, 12, Vulkan): the window without and with
# the boost, the boosted window against the filter's CPU reference of the frame the game drew,
# the pixel-heavy scene's frame rates, and the controller holding 60 fps (and, in one game given a
# lighter load, stepping up again by trial); then a user's whole path through the real program:
# the games found, the switches clicked, the games restarted and boosted, the popup, and
# --uninstall-all. A short summary comes first, the details after; the build's output goes to
# build/demo/build.log. While it works it prints what it waits for at least every 15 s. Every
# process it starts is stopped at the end.
#   TARVEX_DEMO_APIS="d3d11 vulkan" bash tools/demo.sh    (default: all four)
#   TARVEX_DEMO_STEP_UP=0 leaves out the long run that waits for the step up (about 4 minutes less)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
begin="$(date +%s)"
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out"
log="$out/build.log"
apis=(${TARVEX_DEMO_APIS:-d3d9 d3d11 d3d12 vulkan})
source tools/demo/lib.sh
export TARVEX_DEMO_NOW="$out/now.txt"

# Progress: what the job waits for now (the parts write it with progress), once that has taken
# 10 s and then every 12 s while it lasts, with how long so far and about how long it takes.
ticker() {
  local since expect what took now last=0 shown=""
  while sleep 2; do
    [ -s "$TARVEX_DEMO_NOW" ] && IFS='|' read -r since expect what <"$TARVEX_DEMO_NOW" || continue
    now="$(date +%s)" took=$((now - since))
    [ "$took" -ge 10 ] || continue
    [ "$shown" != "$since|$what" ] || [ $((now - last)) -ge 12 ] || continue
    shown="$since|$what" last="$now"
    printf '  [%d:%02d] %s: %d s so far, %s\n' $(((now - begin) / 60)) $(((now - begin) % 60)) "$what" "$took" \
      "$([ "$took" -le "$expect" ] && echo "about $expect s in all" || echo "more than the $expect s it mostly takes")"
  done
}
ticker &
ticker_pid=$!

echo "Tarvex main job: setting up the machine and building (output in $log) ..."
progress 150 "setting up the machine and building (tools/setup.sh, tools/build.sh): about 2 minutes when all is built, 5 to 8 more on a fresh machine"
if ! { bash tools/setup.sh && bash tools/build.sh; } >"$log" 2>&1; then
  kill "$ticker_pid" 2>/dev/null
  tail -n 30 "$log"
  echo "demo: the set-up or the build failed; the whole output is in $log"
  exit 1
fi

# One display for every run below, ended with the job; each Wine prefix's server is ended too.
source tools/wine-env.sh
tarvex_start_display
export DISPLAY
cleanup() {
  kill "$ticker_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$root/build/demo-wineprefix" wineserver -k >/dev/null 2>&1 || true
  tarvex_stop_display
}
trap cleanup EXIT
tarvex_start_wine

load="$(cut -d' ' -f1 /proc/loadavg) ($(nproc) cores)"
for api in "${apis[@]}"; do
  echo "... ${demo_labels[$api]}: the sample game without and with the boost, the pixel-heavy scene"
  mkdir -p "$out/$api"
  bash tools/demo/api-showcase.sh "$api" "$out/$api" >"$out/$api/details.txt" 2>&1 ||
    echo "    (something failed: see the details below)"
done

# The controller: every game steps down to the scale that holds 60 fps; one of them (Direct3D 11
# when it is among the APIs) then gets a lighter load and plays on behind the other parts, as the
# controller tries a higher scale only 10 minutes after its last change.
long=""
if [ "${TARVEX_DEMO_STEP_UP:-1}" = 1 ]; then
  long="${apis[0]}"
  for api in "${apis[@]}"; do [ "$api" != d3d11 ] || long=d3d11; done
fi
controller_ok=yes
if [ -n "$long" ]; then
  echo "... ${demo_labels[$long]}: the controller holding 60 fps, then a lighter load (the game then plays on behind the rest)"
  bash tools/demo/controller.sh --start-long "$long" "$out/$long/controller" >"$out/$long/controller.txt" 2>&1 ||
    controller_ok=no
fi
for api in "${apis[@]}"; do
  [ "$api" != "$long" ] || continue
  echo "... ${demo_labels[$api]}: the controller holding 60 fps"
  bash tools/demo/controller.sh "$api" "$out/$api/controller" >"$out/$api/controller.txt" 2>&1 || controller_ok=no
done

# Under Wine no Windows Vulkan driver module shows that a game renders with Vulkan, so the
# program recognises the Vulkan sample only at the scanner's 40th pass, two minutes after each
# start; the user's path starts it first so that the other games go through meanwhile, and
# TARVEX_DEMO_USER_PATH_VULKAN=0 leaves it out (about 3.5 minutes less).
path_apis=()
for api in "${apis[@]}"; do
  [ "$api" != vulkan ] || [ "${TARVEX_DEMO_USER_PATH_VULKAN:-1}" = 1 ] || continue
  path_apis+=("$api")
done
echo "... the user's path through tarvex.exe with ${#path_apis[@]} games"
user_ok=yes
if [ "${#path_apis[@]}" -gt 0 ]; then
  bash tools/demo/user-path.sh "$out/user-path" "${path_apis[@]}" >"$out/user-path.txt" 2>&1 || user_ok=no
else
  echo "no game for the user's path" >"$out/user-path.txt"
fi
if [ -n "$long" ]; then
  echo "... ${demo_labels[$long]}: back to the game with the lighter load, for the controller's step up by trial"
  bash tools/demo/controller.sh --finish-long "$long" "$out/$long/controller" >>"$out/$long/controller.txt" 2>&1 || controller_ok=no
fi
took=$(($(date +%s) - begin))
kill "$ticker_pid" 2>/dev/null

echo
echo "=============================================================================================="
echo "Tarvex main job: what ran and what it showed (took $((took / 60)) min $((took % 60)) s)"
echo "=============================================================================================="
echo
w="${TARVEX_DEMO_WIDTH:-1920}" h="${TARVEX_DEMO_HEIGHT:-1080}"
echo "1. The boost in each sample game: a ${w}x${h} window; boosted, the game renders at 75 % of each side"
echo "   ($((2 * ((w * 75 / 100 + 1) / 2)))x$((2 * ((h * 75 + 100) / 200))), its render size) and the boost upscales that to the window."
printf '%-12s %-28s %s\n' "API" "window vs reference (form)" "pixel-heavy scene: fps without -> with the boost (ratio)"
for api in "${apis[@]}"; do cat "$out/$api/summary.txt" 2>/dev/null || echo "${demo_labels[$api]}: no result"; done
echo "   window vs reference: the largest difference of one colour channel between what the boosted window"
echo "   shows and the filter's CPU reference of the frame the game drew (allowed: 1/255). Each is compared"
echo "   with the reference of the form its proxy runs: the approximate form (the filter's reciprocal"
echo "   approximations, as its Shader Model 5 and SPIR-V forms compute them) for Direct3D 11, 12 and"
echo "   Vulkan; the exact form for Direct3D 9, because Shader Model 3 has no reciprocal approximation: its"
echo "   output differs from the approximate form's by up to 58/255 on edges, by design."
echo "   fps: one run each on Mesa's software renderer, where the filter itself is costly (see the details),"
echo "   on a machine whose load average was $load when the games began; tools/bench/ runs alternating pairs."
echo
echo "2. The controller holding 60 fps: each game's render scale as its controller chose it (events 208"
echo "   and 205 of the game's log; tables with what each row means in the details):"
printf '%-12s %-8s %-6s %-22s %-32s %s\n' "API" "client" "heavy" "steps down (208)" "held at (reports, 205)" "lighter load: step up by trial"
for api in "${apis[@]}"; do
  cat "$out/$api/controller/summary.txt" 2>/dev/null || echo "${demo_labels[$api]}: no result (see the details)"
done
echo "   client: the window's drawable area each scene was fitted at (the output size): small, as the filter"
filter_range="$(cat "$out"/*/controller/facts.txt 2>/dev/null | awk -F= '$1 == "filter_ms" { v = $2 + 0
  if (n++ == 0 || v < lo) lo = v; if (v > hi) hi = v } END { if (n) printf(lo == hi ? "%.1f" : "%.1f to %.1f", lo, hi) }')"
echo "   costs ${filter_range:-?} ms a frame there on this software renderer and must leave the game room in the"
echo "   16.7 ms of a 60 fps frame (at 1920x1080 the filter alone takes more). heavy: the scene's rounds, fitted"
echo "   so that 75 % is too slow. steps down: each scale the controller chose (the render size is that share of"
echo "   each side of the client). held at: where it settled, and the frame rate of each performance report"
echo "   there (event 205: the first about 5 s after the start or a change, and so measuring the game's"
echo "   resize too, then every 30 s); held when the last is 57 fps or more, which is not slow to the"
echo "   controller. 50 is its floor, 90 its ceiling."
if [ -n "$long" ]; then
  echo "   lighter load (${demo_labels[$long]} only, as it takes 10 minutes): after 130 s the scene gets lighter; the"
  echo "   controller tries a higher scale only 10 minutes after its last change and after 2 minutes at 58.2"
  echo "   fps or more, and keeps it when 30 s at it go well (event 207). Meanwhile that game played on behind"
  echo "   the other parts, at most 90 fps (the sample's frame limiter), and was brought back to the front."
fi
echo
echo "3. A user's path through tarvex.exe (the popup through the stand-in WebView2 browser):"
grep -E '^\[ *[0-9.]+ s\]|^FAIL' "$out/user-path.txt" | sed 's/^/  /'
[ "${#path_apis[@]}" = "${#apis[@]}" ] || echo "  (the Vulkan sample is left out of this path by TARVEX_DEMO_USER_PATH_VULKAN=0: under Wine the" \
  "program recognises it only two minutes after each start)"
[ "$user_ok" = yes ] || echo "  the user's path did NOT complete: $out/user-path.txt"
echo
echo "Pictures:"
for api in "${apis[@]}"; do
  [ -f "$out/$api/side-by-side.png" ] && echo "  $out/$api/side-by-side.png   (${demo_labels[$api]}: native left, boosted right)"
done
[ -f "$out/user-path/popup-all-boosted.png" ] && echo "  $out/user-path/popup-all-boosted.png   (the popup's page with every game boosted)"
[ -f "$out/user-path/desktop.png" ] && echo "  $out/user-path/desktop.png   (the virtual desktop: taskbar and tray icon, the games, the popup)"
echo
echo "Wine bench: games run with the DLL override <proxy>=n,b (Wine loads a proxy from a game's folder"
echo "only with it); the dxgi and d3d9 proxies run from copies whose export forwarders name"
echo "C:\\windows\\system32\\ (Wine cannot resolve the shipped \\\\.\\GLOBALROOT\\... forwarders; vulkan-1.dll has"
echo "none and is used as shipped); for the user's path those copies are in the bin folder of a copy of the"
echo "program. dist/ is unchanged. The user's path runs in a Wine virtual desktop with a taskbar; Wine's"
echo "display adapter names no user-mode driver, so the bench registers wined3d/winevulkan as one, and as"
echo "Wine drops that entry whenever a program joins a virtual desktop, adapter-keeper.exe writes it"
echo "again$(sed -n 's/.*wrote the display adapter entry again \([0-9]*\) times.*/ (\1 times in this run)/p' "$out/user-path.txt")."
echo
echo "=============================================================================================="
echo "Details"
echo "=============================================================================================="
for api in "${apis[@]}"; do
  cat "$out/$api/details.txt" 2>/dev/null
  cat "$out/$api/controller.txt" 2>/dev/null
done
echo
echo "=== The user's path"
cat "$out/user-path.txt"
[ "$user_ok" = yes ] && [ "$controller_ok" = yes ] && ! cat "$out"/*/summary.txt 2>/dev/null | grep -q FAILED
