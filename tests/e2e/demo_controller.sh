#!/usr/bin/env bash
# The main job's controller part (tools/demo/controller.sh). Its summary-producing part on status
# logs of real runs (demo_controller/): the steps down, the scale held with the frame rate of each
# report there (held when the last is at 57 fps or more), the floor, the step up by trial and its
# trial, in the summary's line and the table's rows. Then the part itself in a short form on the
# Direct3D 11 sample (a 35 s run, starting at the smallest client): the scene fitted to this
# machine, the steps from 75 inside 50 to 90 and the reports with plausible figures. Whether that
# run holds 60 fps depends on the shared machine's load at that minute, so it is printed, not
# required.
#   demo_controller.sh WORK_DIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/e2e/demo_controller"
work="$1"
rm -rf "$work"; mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# summary API CASE: the table of a recorded run, into WORK/CASE; its summary line in `line`.
summary() {
  mkdir -p "$work/$2/run"
  cp "$here/$2/facts.txt" "$work/$2/"
  cp "$here/$2/status.txt" "$work/$2/run/"
  bash "$root/tools/demo/controller.sh" --table "$1" "$work/$2" >"$work/$2.txt" 2>&1 || fail "$2: --table failed"
  line="$(cat "$work/$2/summary.txt")"
}
expect_line() { [ "$line" = "$2" ] || fail "$1: the summary line reads '$line', not '$2'"; }
expect_rows() { # CASE TEXT...
  local case="$1" text
  shift
  for text in "$@"; do grep -qF -- "$text" "$work/$case.txt" || fail "$case: the table lacks '$text'"; done
}

summary d3d9 held
expect_line held "Direct3D 9   640x360  464    75 -> 61 -> 55         held at 55: 64.5 fps             -"
expect_rows held "  time  event" "205 performance report      75                      44.1  too slow: under 57 fps with the GPU busy 17.0 ms" \
  "; the first report, 5 s after the start" "208 render scale changed    75 -> 61                42.9  a step down" \
  "205 performance report      55                      64.5  held: the 60 fps budget is met"
summary d3d9 resize
expect_line resize "Direct3D 9   640x360  464    75 -> 61 -> 55         held at 55: 54.7, 61.2 fps       -"
summary vulkan floor
expect_line floor "Vulkan       800x450  872    75 -> 55 -> 50         NOT held: at 50 (floor), 46.9 fps -"
expect_rows floor "55 -> 50 (floor)"
summary d3d11 long
expect_line long "Direct3D 11  640x360  1041   75 -> 57 -> 50         held at 50 (floor): 64.5 fps     50 -> 55 at 646 s, held 30 s (207)"
expect_rows long "lighter load (--heavy-at)" "the scene drops from heavy 1041 to heavy 0" \
  "208 render scale changed    50 (floor) -> 55        89.1  a step up by trial: 10 min since the last change" \
  "207 trial held              55" "the higher scale held 30 s"
# A step down at the third report, just before the lighter load: no report at its scale before it.
summary d3d11 unreported
expect_line unreported "Direct3D 11  640x360  734    75 -> 53               NOT held: no report at 53 before the lighter load 53 -> 58 at 666 s, held 30 s (207)"
expect_rows unreported "208 render scale changed    75 -> 53" "lighter load (--heavy-at)"

# The part itself, live.
fact() { sed -n "s/^$1=//p" "$work/live/facts.txt" | tail -n 1; }
TARVEX_DEMO_CONTROLLER_SIZE=640x360 TARVEX_DEMO_HOLD_SECONDS=35 TARVEX_DEMO_FIT_AGAIN=0 bash "$root/tools/demo/controller.sh" d3d11 "$work/live" \
  >"$work/live.txt" 2>&1 || fail "controller.sh failed"
cat "$work/live.txt"
line="$(cat "$work/live/summary.txt" 2>/dev/null)"
echo "summary line: $line"
client="$(fact client)" scale="$(fact held_scale)"
[[ "$client" =~ ^(640x360|800x450|960x540|1280x720)$ ]] || fail "client '$client'"
[[ "$(fact steps)" =~ ^75(\ ->\ [0-9]+)*$ ]] || fail "steps '$(fact steps)'"
[[ "$scale" =~ ^[0-9]+$ ]] && [ "$scale" -ge 50 ] && [ "$scale" -le 90 ] || fail "the scale it ended at, '$scale', is not inside 50 to 90"
reports="$(awk '$1 == "dxgi" && $2 == 205 { print $9 / 100 }' "$work/live/run/status.txt")"
[ -n "$reports" ] || fail "no performance report"
for fps in $reports; do awk -v f="$fps" 'BEGIN { exit !(f > 10 && f < 1000) }' || fail "a report says $fps fps"; done
[[ "$line" =~ ^Direct3D\ 11\ +$client\ +[0-9]+\ +75(\ ->\ [0-9]+)*\ +(held\ at|NOT\ held:\ at)\ $scale(\ \(floor\)|\ \(ceiling\))?:?,?\ [0-9.]+(,\ [0-9.]+)*\ fps ]] ||
  fail "the summary line reads: $line"
for text in "client $client: the window's drawable area" "(75 %: " "the filter costs" "ms a frame at this size" \
  "The light scene runs at" "the game ended rendering at " "(its render size)" "205 performance report" \
  "; the first report, 5 s after the start"; do
  grep -qF -- "$text" "$work/live.txt" || fail "the details lack '$text'"
done
grep -qE '^ +time +event +render scale +fps +what it means$' "$work/live.txt" || fail "no table header in the details"
echo "the live run $([ "$(fact held)" = yes ] && echo "held 60 fps at $scale" || echo "did not hold 60 fps at $scale (the machine's load): $(fact held_fps) fps")"
if [ "$failures" -gt 0 ]; then
  echo "demo controller: $failures failed checks"
  exit 1
fi
echo "demo controller: all checks passed"
