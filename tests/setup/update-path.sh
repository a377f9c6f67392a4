#!/usr/bin/env bash
# The update path end to end (update_path_test.cpp with update-path.js): two builds of the program
# folder made here, each with its real setup, whose program names the local HTTPS service as its
# update manifest (the shipped address has no server on this machine); the service offers build
# N+1 and its setup. Runs in the setup tests' Wine prefix.
#   update-path.sh UPDATE_PATH_TEST.exe PROGRAM_FOLDER WORK GAME.exe STANDIN.dll ICON.ico MANIFEST_URL
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
test_program="$1" program="$2" work="$3" game="$4" standin="$5" icon="$6" shipped_manifest="$7"
[ -f "$program/tarvex.exe" ] || { echo "FAIL: no $program/tarvex.exe (tools/build.sh makes it)"; exit 1; }
[ -d "$root/tests/ui/node_modules/playwright-core" ] ||
  (cd "$root/tests/ui" && npm ci --no-audit --no-fund --loglevel=error) || exit 1

rm -rf "$work/update"
mkdir -p "$work/update"
w="$work/update"
node_pid=""
source "$root/tests/shell/local-https.sh"
cleanup() {
  tarvex_stop_https
  [ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null || true
}
trap cleanup EXIT
tarvex_start_https "$w/https" "$w/served" || exit 1
manifest="https://127.0.0.1:$https_port/version.json"
echo "Wine bench: both builds' program names $manifest as its update manifest instead of $shipped_manifest"
echo "  (patched in this test's copies by make_program_copy.py; dist/ is unchanged)"
python3 "$here/make_program_copy.py" "$program" "$w/old" --manifest "$shipped_manifest" "$manifest" >/dev/null || exit 1
copied="$(python3 "$here/make_program_copy.py" "$program" "$w/new" --build +1 --manifest "$shipped_manifest" "$manifest")" || exit 1
# "tarvex.exe: version 1.0.7.0 -> 1.0.8.0": the new build is the third field.
new_build="$(sed -n 's/^make_program_copy: tarvex.exe: version .* -> [0-9]*\.[0-9]*\.\([0-9]*\)\..*/\1/p' <<<"$copied")"
[ -n "$new_build" ] || { echo "FAIL: no build number in: $copied"; exit 1; }
for build in old new; do
  bash "$root/tools/make-setup.sh" "$w/$build" "$w/$build/tarvex-setup.exe" "$icon" || exit 1
done
cp "$w/new/tarvex-setup.exe" "$w/served/tarvex-setup.exe"
printf '{"build": %s, "url": "https://127.0.0.1:%s/tarvex-setup.exe", "sha256": "%s"}\n' \
  "$new_build" \
  "$https_port" "$(sha256sum "$w/served/tarvex-setup.exe" | cut -d' ' -f1)" >"$w/served/version.json"
echo "the update service offers build $new_build: $(cat "$w/served/version.json")"

source "$here/setup-prefix.sh"
tarvex_enter_setup_prefix "$work/wineprefix" "$standin" || exit 1

node "$here/update-path.js" "$w/bridge-port" "$w/ready" "$w/page.json" &
node_pid=$!
for _ in $(seq 1 200); do [ -f "$w/bridge-port" ] && break; sleep 0.1; done
[ -f "$w/bridge-port" ] || { echo "FAIL: the browser bridge did not start"; exit 1; }

status=0
wine "$test_program" "$(cat "$w/bridge-port")" "$(winepath -w "$w/old")" "$(winepath -w "$w/old/tarvex-setup.exe")" \
  "$(winepath -w "$w/new")" "$(winepath -w "$w/https/ca.der")" "$(winepath -w "$game")" "$(winepath -w "$w/ready")" ||
  status=$?
wait "$node_pid" || { echo "FAIL: the page's side: $(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("failure"))' "$w/page.json" 2>/dev/null)"; status=1; }
node_pid=""
wineserver -k >/dev/null 2>&1 || true

# What the page showed: the update offered by build N, the button pressed, then the new build with
# the same games and nothing more to update.
python3 - "$w/page.json" <<'PY' || status=1
import json, sys
r = json.load(open(sys.argv[1]))
before, after = r.get("before", {}), r.get("after", {})
print(f"the popup's page: build {before.get('build')} listed {len(before.get('apps', []))} games and showed "
      f"\"{r.get('button')}\"; after the update build {after.get('build')} lists {len(after.get('apps', []))} games "
      f"and offers {'an' if after.get('update') else 'no'} update")
checks = [
    (r.get("before", {}).get("update") is True, "build N's page did not offer the update"),
    (r.get("clicked") is True, "the Update button did not send \"update\""),
    (r.get("after", {}).get("build") == r.get("before", {}).get("build", 0) + 1, "the new popup is not build N+1"),
    (r.get("after", {}).get("update") is False, "the new build still offers an update"),
    (sorted(map(str.lower, r.get("after", {}).get("apps", []))) == sorted(map(str.lower, r.get("before", {}).get("apps", ["?"]))),
     "the apps list changed across the update"),
    (len(r.get("before", {}).get("apps", [])) == 3, "build N's page did not list the three games"),
]
failed = [text for ok, text in checks if not ok]
for text in failed:
    print("FAIL:", text)
sys.exit(1 if failed else 0)
PY
echo "requests to the update service: $(awk '$1 == "start" { print $3 }' "$w/https/requests.log" | sort | uniq -c | tr '\n' ' ')"
exit "$status"
