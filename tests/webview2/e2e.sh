#!/usr/bin/env bash
# The end-to-end test of the popup with a real browser: installs the stand-in runtime into a Wine
# prefix of its own and runs e2e.test.js against the installed program folder.
#   e2e.sh ROOT BUILD_DIR STANDIN_DLL SAMPLE_GAME
set -uo pipefail
root="$1" build="$2" standin="$3" sample="$4"
export TARVEX_WINEPREFIX="$build/wineprefix-webview2"
source "$root/tools/wine-env.sh"
tarvex_start_wine
wineserver -k >/dev/null 2>&1 || true
[ -f "$root/dist/tarvex.exe" ] || { echo "e2e: no dist/tarvex.exe (run tools/build.sh)"; exit 1; }
[ -d "$root/tests/ui/node_modules/playwright-core" ] || (cd "$root/tests/ui" && npm ci --no-audit --no-fund --loglevel=error) || exit 1
bash "$root/tests/webview2/install-standin.sh" 120.0.2210.91 "$standin" || exit 1
# Registry changes reach the prefix's files only when the server ends.
wineserver -w
export TARVEX_E2E_PROGRAM="$root/dist/tarvex.exe"
export TARVEX_E2E_GAME="$sample"
export TARVEX_E2E_PROXY="$root/dist/bin/x64/dxgi.dll"
export TARVEX_E2E_WORK="$build/webview2-e2e"
export TARVEX_E2E_SCREENSHOTS="$root/build/webview2-screenshots"
node --test --test-reporter=spec "$root/tests/webview2/e2e.test.js"
status=$?
wineserver -k >/dev/null 2>&1 || true
echo "e2e: screenshots in $TARVEX_E2E_SCREENSHOTS"
exit $status
