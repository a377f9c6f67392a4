#!/usr/bin/env bash
# The Direct3D 11 sample game boosted by the dxgi proxy under Wine: the events and mode of its
# status block, the render size the game sees, the picture its window shows against the CPU
# reference of the filter applied to the frame the game drew, its pipeline state after every
# present, the small-window, resize and two-swap-chain cases, and the controller acting on a
# game too slow at full scale.
#   dxgi_boost.sh ARCH SAMPLES_DIR WORK_DIR DXGI_DLL FILTER_CHECK
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="$1" samples="$2" work="$3" dxgi="$4" filter_check="$5"
failures=0
fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}
value() { sed -n "s/^$2=//p" "$1" 2>/dev/null | head -n 1; }

# run NAME ARGS...: the sample with the proxy beside it, in WORK/NAME.
run() {
  local name="$1"
  shift
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  TARVEX_PROXY_DIR="$(dirname "$dxgi")" "$root/tools/run-game.sh" --proxy dxgi --arch "$arch" --dir "$dir/game" \
    "$samples/sample-d3d11.exe" --report "$dir/report.txt" --status-out "$dir/status.txt" "$@" >"$dir/log.txt" 2>&1
  local code=$?
  # Wine 8 now and then kills a 32-bit Direct3D 11 process with SIGKILL while it exits, after the
  # game finished and wrote its report (see samples_e2e.sh); the game's own exit code counts then.
  if [ "$code" = 137 ] && [ "$(value "$dir/report.txt" exitCode)" = 0 ]; then
    echo "note ($arch): $name was killed by Wine while exiting after a successful run"
    code=0
  fi
  [ "$code" = 0 ] || fail "$name exited with $code: $(value "$dir/report.txt" failure) (log: $dir/log.txt)"
  echo "--- $name: $(value "$dir/report.txt" fps) fps, buffers $(value "$dir/report.txt" firstBuffer) -> $(value "$dir/report.txt" lastBuffer)"
  grep '^dxgi ' "$dir/status.txt" | sed 's/^/    /'
  return "$code"
}

# The payload words of each event with this code, one line per event.
words() { sed -n "s/^dxgi $2 [0-9:.]* *//p" "$work/$1/status.txt"; }
count() { grep -c "^dxgi $2 " "$work/$1/status.txt"; }
expect_words() { # NAME CODE "WORDS" -- every event with this code has these words, and there is one
  local got
  got="$(words "$1" "$2")"
  [ "$got" = "$3" ] || fail "$1: event $2 with '$got', expected '$3'"
}
expect_mode() { grep -q "^block dxgi magic 0x32535654 size 7184 mode $2 " "$work/$1/status.txt" || fail "$1: mode is not $2"; }

# A 1920x1080 client: rendered at 1440x810 and upscaled to the window, state left as it was.
if run boost --width 1920 --height 1080 --frames 20 --check-state --dump-input drawn.png --capture shown.png; then
  expect_words boost 309 "0 1920 1080 28 1 1 0"
  expect_words boost 400 "1"
  expect_words boost 307 "1440 810 75 1920 1080 0"
  [ "$(count boost 409)" = 1 ] || fail "boost: event 409 not logged once"
  expect_mode boost 1
  [ "$(value "$work/boost/report.txt" firstBuffer)" = 1440x810 ] || fail "boost: the game did not see the render size"
  [ "$(value "$work/boost/report.txt" lastSwapChainDesc)" = 1440x810 ] || fail "boost: GetDesc did not give the render size"
  [ "$(value "$work/boost/report.txt" stateCheck)" = passed ] || fail "boost: the pipeline state changed across a present"
  [ "$(value "$work/boost/report.txt" pictureDifference)" = 0 ] || fail "boost: the game's frame is not its test picture"
  "$filter_check" "$work/boost/game/drawn.png" "$work/boost/game/shown.png" || fail "boost: the window is not the filtered frame"
fi

# Below 640x360 the swap chain is left alone.
if run small --width 630 --height 350 --frames 5; then
  expect_words small 304 "630 350"
  [ "$(count small 307)" = 0 ] || fail "small: a swap chain below 640x360 was set up"
  [ "$(value "$work/small/report.txt" lastBuffer)" = 630x350 ] || fail "small: the game did not get its real buffer"
  expect_mode small 0
fi

# A resize re-runs the set-up at the new size.
if run resize --width 1280 --height 720 --frames 12 --resize 1600x900@6; then
  expect_words resize 307 "$(printf '960 540 75 1280 720 0\n1200 676 75 1600 900 0')"
  [ "$(value "$work/resize/report.txt" lastBuffer)" = 1200x676 ] || fail "resize: the game did not get the new render size"
fi

# With two swap chains the last one attached is the one set up and filtered (which presents are
# filtered is checked in-process by dxgi_d3d11_test).
if run two --width 1280 --height 720 --frames 6 --swapchains 2; then
  [ "$(count two 309)" = 2 ] || fail "two: not two swap chains attached"
  last="$(grep -E '^dxgi (309|307) ' "$work/two/status.txt" | tail -n 2 | cut -d' ' -f2 | tr '\n' ' ')"
  [ "$last" = "309 307 " ] || fail "two: the last swap chain attached was not set up last ($last)"
  [ "$(value "$work/two/report.txt" lastBuffer2)" = 960x540 ] || fail "two: the last swap chain is not handed the render size"
  [ "$(count two 409)" = 1 ] || fail "two: event 409 not logged once"
fi

# A game too slow at full scale: the controller steps the scale down and the game resizes to it.
# The controller decides only between 10 and 57 frames per second, so the scene is fitted to this
# machine first, to about 25 fps at the start scale: a smaller window where the filter's own cost
# on the software renderer is already most of that, and a heavier scene (at most 2000 rounds: the
# 32-bit sample's shader compiler gives up beyond about 2500) where the machine is fast.
size=(--width 1280 --height 720) scaled_size=960x540
run calibrate "${size[@]}" --seconds 2 --heavy 1 >/dev/null
if awk -v f="$(value "$work/calibrate/report.txt" fps)" 'BEGIN { exit !(f < 60) }'; then
  size=(--width 800 --height 450) scaled_size=600x338
fi
heavy=300
for attempt in 1 2 3; do
  run calibrate "${size[@]}" --seconds 3 --heavy "$heavy" >/dev/null || break
  fps="$(value "$work/calibrate/report.txt" fps)"
  heavy="$(awk -v h="$heavy" -v f="$fps" 'BEGIN { n = int(h * f / 25); if (n < 1) n = 1; if (n > 2000) n = 2000; print n }')"
  awk -v f="$fps" 'BEGIN { exit !(f > 18 && f < 35) }' && break
done
echo "--- slow scene: ${size[*]}, heavy $heavy (calibration ran at $fps fps)"
if run slow "${size[@]}" --seconds 26 --heavy "$heavy"; then
  [ "$(count slow 208)" -ge 1 ] || fail "slow: the controller never changed the scale"
  [ "$(count slow 203)" -ge 1 ] || fail "slow: no WM_SIZE was posted"
  [ "$(value "$work/slow/report.txt" resizes)" -ge 1 ] 2>/dev/null || fail "slow: the game never resized"
  # The controller may change the scale more than once on a loaded machine: every set-up after a
  # change is at the scale of the latest change before it.
  stale="$(awk '$2 == 208 { scale = $5 } $2 == 307 && scale != "" && $6 != scale { print $0 " (scale " scale ")" }' \
    "$work/slow/status.txt")"
  [ -z "$stale" ] || fail "slow: a set-up after a scale change is not at the new scale: $stale"
  [ "$(words slow 307 | tail -n 1 | cut -d' ' -f3)" = "$(words slow 208 | tail -n 1 | cut -d' ' -f2)" ] ||
    fail "slow: the last set-up is not at the last scale the controller chose"
  [ "$(value "$work/slow/report.txt" lastBuffer)" != "$scaled_size" ] || fail "slow: the game still renders at 75 %"
fi

if [ "$failures" -gt 0 ]; then
  echo "dxgi boost ($arch): $failures failed checks"
  exit 1
fi
echo "dxgi boost ($arch): all checks passed"
