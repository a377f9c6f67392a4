#!/usr/bin/env bash
# The main job: set up the machine, build everything, then show what a user of Tarvex gets, for
# each graphics API with a sample game (Direct3D 9, 11, 12, Vulkan): the window without and with
# the boost, the boosted window against the filter's CPU reference of the frame the game drew,
# the pixel-heavy scene's frame rates and the controller at work; then a user's whole path
# through the real program: the games found, the switches clicked, the games restarted and
# boosted, the popup, and --uninstall-all. A short summary comes first, the details after; the
# build's output goes to build/demo/build.log. Every process it starts is stopped at the end.
#   TARVEX_DEMO_APIS="d3d11 vulkan" bash tools/demo.sh    (default: all four)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
begin="$(date +%s)"
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out"
log="$out/build.log"
apis=(${TARVEX_DEMO_APIS:-d3d9 d3d11 d3d12 vulkan})

echo "Tarvex main job: setting up the machine and building (output in $log) ..."
if ! { bash tools/setup.sh && bash tools/build.sh; } >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "demo: the set-up or the build failed; the whole output is in $log"
  exit 1
fi

# One display for every run below, ended with the job; each Wine prefix's server is ended too.
source tools/wine-env.sh
tarvex_start_display
export DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$root/build/demo-wineprefix" wineserver -k >/dev/null 2>&1 || true
  tarvex_stop_display
}
trap cleanup EXIT
tarvex_start_wine

load="$(cut -d' ' -f1 /proc/loadavg) ($(nproc) cores)"
details="$out/details.txt"
: >"$details"
printf '%-12s %-13s %-10s %-28s %s\n' "API" "window vs" "heavy" "heavy scene fps" "controller: render scale" >"$out/summary-apis.txt"
printf '%-12s %-13s %-10s %-28s %s\n' "" "reference" "ratio" "without -> with" "steps, then fps" >>"$out/summary-apis.txt"
for api in "${apis[@]}"; do
  echo "... $api: the sample game without and with the boost, the heavy scene, the controller"
  bash tools/demo/api-showcase.sh "$api" "$out/$api" "$out/summary-apis.txt" >>"$details" 2>&1 ||
    echo "    (something failed: see the details below)"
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
took=$(($(date +%s) - begin))

echo
echo "=============================================================================================="
echo "Tarvex main job: what ran and what it showed (took $((took / 60)) min $((took % 60)) s)"
echo "=============================================================================================="
echo
echo "Each sample game at a ${TARVEX_DEMO_WIDTH:-1920}x${TARVEX_DEMO_HEIGHT:-1080} client, native and boosted (render scale 75):"
cat "$out/summary-apis.txt"
echo "  window vs reference: the largest per-channel difference between the boosted window and the"
echo "  filter's CPU reference of the frame the game drew. The frame rates come from one run each on"
echo "  Mesa's software renderer, where the filter itself is costly (see the details), on a machine"
echo "  whose load average was $load when the games began; tools/bench/ runs alternating pairs."
echo
echo "A user's path through tarvex.exe (the popup through the stand-in WebView2 browser):"
grep -E '^\[ *[0-9.]+ s\]|^FAIL' "$out/user-path.txt" | sed 's/^/  /'
[ "${#path_apis[@]}" = "${#apis[@]}" ] || echo "  (the Vulkan sample is left out of this path by TARVEX_DEMO_USER_PATH_VULKAN=0: under Wine the" \
  "program recognises it only two minutes after each start)"
[ "$user_ok" = yes ] || echo "  the user's path did NOT complete: $out/user-path.txt"
echo
echo "Pictures:"
for api in "${apis[@]}"; do
  [ -f "$out/$api/side-by-side.png" ] && echo "  $out/$api/side-by-side.png   ($api: native left, boosted right)"
done
[ -f "$out/user-path/popup-all-boosted.png" ] && echo "  $out/user-path/popup-all-boosted.png   (the popup's page with every game)"
[ -f "$out/user-path/desktop.png" ] && echo "  $out/user-path/desktop.png   (the virtual desktop: taskbar and tray icon, the games, the popup)"
echo
echo "Wine bench: games run with the DLL override <proxy>=n,b (Wine loads a proxy from a game's folder"
echo "only with it), and run from copies of the proxies whose export forwarders name"
echo "C:\\windows\\system32\\ (Wine cannot resolve the shipped \\\\.\\GLOBALROOT\\... forwarders); for the"
echo "user's path those copies are in the bin folder of a copy of the program. dist/ is unchanged."
echo "The user's path runs in a Wine virtual desktop with a taskbar; Wine's display adapter names no"
echo "user-mode driver, so the bench registers wined3d/winevulkan as one, and as Wine drops that entry"
echo "whenever a program joins a virtual desktop, adapter-keeper.exe writes it again$(sed -n 's/.*wrote the display adapter entry again \([0-9]*\) times.*/ (\1 times in this run)/p' "$out/user-path.txt")."
echo
echo "=============================================================================================="
echo "Details"
echo "=============================================================================================="
cat "$details"
echo
echo "=== The user's path"
cat "$out/user-path.txt"
[ "$user_ok" = yes ] && ! grep -q FAILED "$out/summary-apis.txt"
