#!/usr/bin/env bash
# The Direct3D 11 sample game boosted by the dxgi proxy under Wine: the events and mode of its
# status block, the render size the game sees, the picture its window shows against the CPU
# reference of the filter applied to the frame the game drew, its pipeline state after every
# present, the small-window, resize and two-swap-chain cases, and the controller acting on a
# game too slow at full scale.
#   dxgi_boost.sh ARCH SAMPLES_DIR WORK_DIR DXGI_DLL FILTER_CHECK
set -uo pipefail
arch="$1" samples="$2" work="$3" filter_check="$5"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" dxgi "$4" "$samples/sample-d3d11.exe"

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

# With two swap chains each is set up and filtered for its whole life: the first window still
# shows the filter of what the game drew into it after the second chain came.
if run two --width 1280 --height 720 --frames 6 --swapchains 2 --dump-input drawn.png --capture shown.png; then
  [ "$(count two 309)" = 2 ] || fail "two: not two swap chains attached"
  expect_words two 307 "$(printf '960 540 75 1280 720 0\n960 540 75 1280 720 0')"
  [ "$(value "$work/two/report.txt" lastBuffer)" = 960x540 ] || fail "two: the first swap chain is not handed the render size"
  [ "$(value "$work/two/report.txt" lastBuffer2)" = 960x540 ] || fail "two: the second swap chain is not handed the render size"
  [ "$(count two 409)" = 2 ] || fail "two: event 409 not logged once per swap chain"
  "$filter_check" "$work/two/game/drawn.png" "$work/two/game/shown.png" || fail "two: the first window is not the filtered frame"
fi

# A game too slow at full scale: the controller steps the scale down and the game resizes to it.
source "$root/tests/e2e/slow_scene.sh"
run_slow_scene 307

boost_finish dxgi
