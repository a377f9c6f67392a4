#!/usr/bin/env bash
# A user's whole path on the Direct3D 11 sample, through the real program in a Wine virtual
# desktop and the stand-in browser (tools/demo/user-path.sh): the game listed, the proxy
# installed by the click, the restarted game boosted as the program's own status readback sees
# it and the popup shows it ("Boost working" with its render scale, then its frame rate while the
# popup stays open), the window equal to the filter's CPU reference of the frame the
# game drew, and nothing left after --uninstall-all.
#   user_path.sh WORK_DIR FILTER_CHECK
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$1" filter_check="$2"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
game="$work/run/games/Sample d3d11"
# The install and update block of the path has a test of its own (setup_update_path).
TARVEX_WINEPREFIX="$work/wineprefix" TARVEX_USER_PATH_CAPTURE=1 TARVEX_USER_PATH_SETUP=0 bash "$root/tools/demo/user-path.sh" "$work/run" d3d11 ||
  fail "the user's path stopped (the FAIL line above says where)"
record="$work/run/user-path.json"
[ -f "$record" ] || { echo "FAIL: no record of the run"; exit 1; }
field() { python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(eval(sys.argv[2], {}, {"r": r}))' "$record" "$1"; }
[ "$(field 'r["games"][0].get("listed")')" = "Playing now" ] || fail "the running game was not listed as playing"
[ "$(field 'r["games"][0].get("switched")')" = "Restart the game to apply" ] || fail "the click did not install the boost"
[ "$(field 'r["games"][0].get("boosted")')" = True ] || fail "the restarted game was not reported boosted"
# The popup says it: the render scale at once (the set-up's 75 %), the frame rate with the first report.
working="$(field 'r["games"][0].get("working")')"
[[ "$working" =~ ^Boost\ working\ ·\ 75% ]] || fail "the popup did not read \"Boost working\" with the render scale: '$working'"
report="$(field 'r["games"][0].get("workingReport")')"
[[ "$report" =~ ^Boost\ working\ ·\ [0-9]+%\ ·\ [0-9]+\ fps$ ]] || fail "the open popup never added the frame rate: '$report'"
[ "$(field 'r.get("popup", [{}])[0].get("boostWorking")')" = True ] || fail "the popup did not show the game boosted"
[ -s "$(field 'r.get("popupShot", "")')" ] || fail "no popup picture"
[ -s "$(field 'r.get("desktopShot") or ""')" ] || fail "no picture of the virtual desktop with the popup"
[ "$(field 'r["games"][0].get("restartExit")')" = 0 ] || fail "the restarted game did not end cleanly"
# What the restarted game saw and showed.
grep -q '^block dxgi magic 0x32535654 size 7184 mode 1 ' "$game/status.txt" || fail "the restarted game's block is not in mode 1"
grep -q '^dxgi 409 ' "$game/status.txt" || fail "the restarted game drew no upscaled frame"
[ "$(sed -n 's/^firstBuffer=//p' "$game/report.txt")" = 960x540 ] || fail "the restarted game did not render at 75 % of 1280x720"
"$filter_check" "$game/drawn.png" "$game/shown.png" || fail "the window is not the filtered frame the game drew"
[ "$(field 'r.get("uninstallExit")')" = 0 ] || fail "--uninstall-all failed"
[ ! -e "$game/dxgi.dll" ] || fail "dxgi.dll left in the game's folder"
[ "$(field 'r.get("dataFolderLeft")')" = False ] || fail "the data folder is still there"
if [ "$failures" -gt 0 ]; then
  echo "user path: $failures failed checks"
  exit 1
fi
echo "user path: all checks passed"
