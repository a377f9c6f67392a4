#!/usr/bin/env bash
# The main job's controller part on the Direct3D 11 sample, in a short form (tools/demo/controller.sh
# at the smallest client it takes, with a 35 s run): the scene fitted to this machine, the steps
# down to a scale inside 50 to 90 that holds 60 fps (no step after it, its last performance report
# at 57 fps or more), and the lines the main job's summary and details print for it, with figures.
#   demo_controller.sh WORK_DIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$1"
rm -rf "$work"; mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fact() { sed -n "s/^$1=//p" "$work/controller/facts.txt" | tail -n 1; }

# The machine is shared: a run in which its load rose so much that the controller ended below
# 57 fps at its floor shows the machine, not the controller; it is run once more, and said so.
for attempt in 1 2; do
  TARVEX_DEMO_CONTROLLER_SIZE=640x360 TARVEX_DEMO_HOLD_SECONDS=35 bash "$root/tools/demo/controller.sh" d3d11 "$work/controller" >"$work/details.txt" 2>&1 ||
    { cat "$work/details.txt"; echo "FAIL: controller.sh failed"; exit 1; }
  cat "$work/details.txt"
  [ "$(fact held)" = yes ] || [ "$attempt" = 2 ] || { echo "(the run did not hold 60 fps: $(fact held_fps) fps at $(fact held_scale); once more)"; continue; }
  break
done
summary="$(cat "$work/controller/summary.txt")"
echo "summary line: $summary"

scale="$(fact held_scale)"
[[ "$scale" =~ ^[0-9]+$ ]] && [ "$scale" -ge 50 ] && [ "$scale" -le 90 ] || fail "held scale '$scale' is not inside 50 to 90"
[[ "$(fact steps)" =~ ^75(\ ->\ [0-9]+)+$ ]] || fail "no step down from 75: '$(fact steps)'"
[ "$(fact held)" = yes ] || fail "not held: '$(fact held_fps)' fps at $scale"
held_fps="$(fact held_fps)"
[ -n "$held_fps" ] || fail "no performance report at the held scale"
for fps in $held_fps; do
  awk -v f="$fps" 'BEGIN { exit !(f > 10 && f < 1000) }' || fail "a report at the held scale says $fps fps"
done
# The frame rate held there: the last report (the first after a change also measures the resize).
awk -v f="${held_fps##* }" 'BEGIN { exit !(f >= 57) }' || fail "the last report at the held scale says ${held_fps##* } fps"
client="$(fact client)"
[ "$client" = 640x360 ] || fail "client '$client'"
# The summary's line: API, client, rounds, the steps, where it held with each report's frame rate.
[[ "$summary" =~ ^Direct3D\ 11\ +$client\ +[0-9]+\ +75(\ ->\ [0-9]+)+\ +held\ at\ $scale(\ \(floor\)|\ \(ceiling\))?:\ [0-9.]+(,\ [0-9.]+)*\ fps ]] ||
  fail "the summary line reads: $summary"
# The details say what the client size, the render size and each row are.
for text in "client $client: the window's drawable area" "(75 %: " "the filter costs" "ms a frame at this size" \
  "the game ended rendering at " "(its render size)" "205 performance report" "208 render scale changed" \
  "a step down, aimed at 15 ms of GPU time a frame" "; the first report, 5 s after the start" "held: "; do
  grep -qF -- "$text" "$work/details.txt" || fail "the details lack '$text'"
done
grep -qE '^ +time +event +render scale +fps +what it means$' "$work/details.txt" || fail "no table header in the details"
if [ "$failures" -gt 0 ]; then
  echo "demo controller: $failures failed checks"
  exit 1
fi
echo "demo controller: all checks passed"
