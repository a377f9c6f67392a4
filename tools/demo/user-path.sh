#!/usr/bin/env bash
# Prepares and runs a user's path through the real program (user-path.js): a Wine prefix with the
# stand-in WebView2 runtime, a copy of the installed program folder whose bin folder holds the
# test bench's adapted proxies, and each sample game in a folder of its own.
#   user-path.sh OUT API... (API: d3d9 d3d11 d3d12 vulkan)
# Environment: TARVEX_USER_PATH_CAPTURE=1 makes each restarted game run 20 s and leave its drawn
# frame (drawn.png), its window (shown.png), its report and its status block in its folder.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
path_start="$EPOCHREALTIME"
out="$1"; shift
[ $# -ge 1 ] || { echo "usage: user-path.sh OUT API..." >&2; exit 2; }
export TARVEX_WINEPREFIX="${TARVEX_WINEPREFIX:-$root/build/demo-wineprefix}"
source "$root/tools/demo/lib.sh"
progress 30 "user's path: preparing a Wine prefix with the stand-in WebView2 runtime and a copy of the program"
source "$root/tools/wine-env.sh"
trap tarvex_stop_display EXIT
tarvex_start_wine
wineserver -k >/dev/null 2>&1 || true
standin="$root/build/x64/tests/webview2/runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
[ -f "$root/dist/tarvex.exe" ] && [ -f "$standin" ] && [ -f "$root/build/x64/tests/e2e/adapter-keeper.exe" ] || { echo "user-path: build first (tools/build.sh)" >&2; exit 1; }
[ -d "$root/tests/ui/node_modules/playwright-core" ] ||
  (cd "$root/tests/ui" && npm ci --no-audit --no-fund --loglevel=error) || exit 1
bash "$root/tests/webview2/install-standin.sh" 120.0.2210.91 "$standin" >/dev/null || exit 1
# Every program of the prefix runs in one Wine virtual desktop with a taskbar, as on a user's
# screen (the same as starting each with explorer /desktop=Tarvex,1600x900).
desktop=Tarvex desktop_size=1600x900
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$desktop" /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d "$desktop_size" /f >/dev/null 2>&1
wineserver -w # registry changes reach the prefix's files only when the server ends

rm -rf "$out"
mkdir -p "$out/program/bin/x64" "$out/program/bin/Win32" "$out/games"
cp "$root/dist/tarvex.exe" "$out/program/"
echo "Wine bench: the program's bin folder holds the test bench's adapted proxies (export forwarders to"
echo "  C:\\windows\\system32\\ instead of \\\\.\\GLOBALROOT\\..., which Wine cannot resolve); dist/ is unchanged."
for arch in x64 Win32; do
  for proxy in dxgi d3d9 vulkan-1; do
    "$root/build/host/bin/adapt-proxy" "$root/dist/bin/$arch/$proxy.dll" "$out/program/bin/$arch/$proxy.dll" >/dev/null || exit 1
  done
done

echo "Wine bench: each game starts with WINEDLLOVERRIDES <proxy>=n,b, without which Wine loads its own"
echo "  library even when the proxy is in the game's folder."
d3d12_icd="$("$root/tools/mesa-backports.sh" --icd)"
for api in "$@"; do
  mkdir -p "$out/games/Sample $api"
  cp "$root/build/x64/tests/samples/sample-$api.exe" "$out/games/Sample $api/" || exit 2
done
# Direct3D 12 runs on the newer lavapipe (tools/mesa-backports.sh): Wine 8's vkd3d reads no
# texture in a shader on Debian 12's.
OUT="$out" DESKTOP="$desktop" DESKTOP_SIZE="$desktop_size" KEEPER="$root/build/x64/tests/e2e/adapter-keeper.exe" CAPTURE="${TARVEX_USER_PATH_CAPTURE:-}" D3D12_ICD="$d3d12_icd" \
  python3 - "$@" >"$out/config.json" <<'PY' || exit 2
import json, os, subprocess, sys
out = os.environ["OUT"]
proxies = {"d3d9": "d3d9", "d3d11": "dxgi", "d3d12": "dxgi", "vulkan": "vulkan-1"}
labels = {"d3d9": "Direct3D 9", "d3d11": "Direct3D 11", "d3d12": "Direct3D 12", "vulkan": "Vulkan"}
games = []
for api in sys.argv[1:]:
    folder = f"{out}/games/Sample {api}"
    win = subprocess.run(["winepath", "-w", folder], capture_output=True, text=True).stdout.strip()
    # Each game plays at most 60 fps (the sample's frame limiter, as a game's vsync would) on two of
    # the software renderer's threads: four of them share the machine with the main job's long
    # controller run, which plays behind them.
    size = ["--width", "1280", "--height", "720", "--frame-limit", "60"]
    env = {"WINEDLLOVERRIDES": os.environ["WINEDLLOVERRIDES"] + f";{proxies[api]}=n,b", "LP_NUM_THREADS": "2"}
    if api == "d3d12":
        env["VK_ICD_FILENAMES"] = os.environ["D3D12_ICD"]
    restart = None
    if os.environ["CAPTURE"] == "1":
        restart = size + ["--seconds", "20"] + [a for name in ("dump-input drawn.png", "capture shown.png",
            "report report.txt", "status-out status.txt") for a in ("--" + name.split()[0], win + "\\" + name.split()[1])]
    games.append({"label": labels[api], "exe": f"{folder}/sample-{api}.exe", "proxy": proxies[api], "arch": "x64",
                  "args": size + ["--seconds", "600"], "restartArgs": restart, "env": env})
print(json.dumps({"program": f"{out}/program/tarvex.exe", "keeper": os.environ["KEEPER"], "desktop": os.environ["DESKTOP"],
                  "desktopSize": os.environ["DESKTOP_SIZE"], "out": out, "games": games}))
PY
node "$root/tools/demo/user-path.js" "$out/config.json"
status=$?
wineserver -k >/dev/null 2>&1 || true

# The install and the update as a user gets them, apart from the path above (whose program folder
# holds the bench's adapted proxies): dist/tarvex-setup.exe installs Tarvex through its wizard,
# Tarvex finds a newer build on a local update service, the user presses Update
# (tests/setup/update-path.sh, in a Wine prefix of its own). Its steps join the path's, timed alike.
# TARVEX_USER_PATH_SETUP=0 leaves it out.
if [ "${TARVEX_USER_PATH_SETUP:-1}" = 1 ]; then
  echo "--- install and update through the setup program (tests/setup/update-path.sh)"
  step() { printf '[%5.1f s] setup: %s\n' "$(awk -v from="$path_start" -v now="$EPOCHREALTIME" 'BEGIN { print now - from }')" "$1"; }
  step "next, the install and an update as a user gets them: the real setup, in a Wine prefix of its own"
  manifest_url="$(sed -n 's/^TARVEX_UPDATE_MANIFEST_URL:STRING=//p' "$root/build/x64/CMakeCache.txt")"
  bash "$root/tests/setup/update-path.sh" "$root/build/x64/tests/setup/update-path-test.exe" "$root/dist" \
    "$root/build/demo-setup" "$root/build/x64/tests/app/scan-window.exe" "$standin" \
    "$root/build/x64/app/shell/generated/tarvex.ico" "$manifest_url" 2>&1 |
    while IFS= read -r line; do
      case "$line" in
      "the user "* | "build "* | "the page "* | "the setup "* | "the popup's page"* | "uninstalled "* | "the update service "*)
        step "$line" ;;
      FAIL* | *Failure*) echo "FAIL: setup: $line" ;;
      *) echo "  $line" ;;
      esac
    done
  [ "${PIPESTATUS[0]}" = 0 ] || { echo "FAIL: the install and update through the setup program did not complete"; status=1; }
fi
exit $status
