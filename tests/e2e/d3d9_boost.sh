#!/usr/bin/env bash
# The Direct3D 9 sample game boosted by the d3d9 proxy under Wine: the events and mode of its
# status block, the render size the game sees, the picture its window shows against the CPU
# reference (exact-reciprocal form) of the filter applied to the frame the game drew, its device
# state after every present, the conversion of its full-size coordinates, the small-window and
# reset cases, the same game as a Direct3D 9Ex game, and the controller acting on a game too slow
# at full scale. Where the game's HUD marker (pre-transformed vertices from a vertex buffer) shows
# in the window is checked as well: a comparison with the filter of the drawn frame cannot see it.
#   d3d9_boost.sh ARCH SAMPLES_DIR WORK_DIR D3D9_DLL FILTER_CHECK COLOUR_CENTRE
set -uo pipefail
arch="$1" samples="$2" work="$3" filter_check="$5" colour_centre="$6"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" d3d9 "$4" "$samples/sample-d3d9.exe"
echo "note ($arch): Wine workarounds in every run below (tools/run-game.sh): the proxy is a copy whose export" \
  'forwarders name C:\windows\system32\d3d9 (Wine cannot resolve \\.\GLOBALROOT\SystemRoot\System32\),' \
  'loaded with WINEDLLOVERRIDES=d3d9=n,b (Wine would load its own d3d9 otherwise)'

# expect_marker NAME IMAGE WIDTH HEIGHT: the sample's orange 6x6 marker (255,128,0), drawn at 2
# pixels into its scene viewport (5/8 of the size it asked for, which the window has), shows with
# its centre within 1 pixel of that place. The picture around it is a flat (230,120,20): a tolerance
# of 12 tells the two apart, and the count of matching pixels (about 36) says it was the marker.
expect_marker() {
  local x=$(($3 * 5 / 8 + 5)) y=$(($4 * 5 / 8 + 5)) out
  out="$("$colour_centre" "$2" ff8000 12 $((x - 16)) $((y - 16)) $((x + 16)) $((y + 16)))" ||
    { fail "$1: no marker near ($x,$y) in the window"; return; }
  echo "    marker ($1): $out, expected centre $x $y"
  local cx cy pixels
  read -r _ cx cy _ pixels <<<"$out"
  awk -v a="$cx" -v b="$x" -v c="$cy" -v d="$y" -v n="$pixels" \
    'BEGIN {exit !((a - b) ^ 2 <= 1 && (c - d) ^ 2 <= 1 && n >= 16 && n <= 100)}' ||
    fail "$1: marker centre at ($cx,$cy) over $pixels pixels, expected ($x,$y) over about 36"
}

# Event 602 without its last two words (timing mode, the proxy's own device references).
setup_words() { words "$1" 602 | cut -d' ' -f1-8; }

# A 1920x1080 client: the game draws at 1440x810 in its own full-size coordinates, the window
# shows the filtered frame, and the device state is as the game left it after every present.
if run boost --width 1920 --height 1080 --frames 20 --check-state --dump-input drawn.png --capture shown.png; then
  # windowed, discard, X8R8G8B8 (22), one back buffer
  expect_words boost 613 "0 1920 1080 22 1 0 1 1 0"
  [ "$(setup_words boost)" = "1440 810 75 1920 1080 22 0 1" ] || fail "boost: event 602 with '$(words boost 602)'"
  [ "$(words boost 602 | cut -d' ' -f10)" -gt 0 ] 2>/dev/null || fail "boost: the proxy holds no device references"
  expect_words boost 600 "1 0"
  [ "$(count boost 607)" = 1 ] || fail "boost: event 607 not logged once"
  [ "$(count boost 612)" = 0 ] || fail "boost: a pre-transformed vertex buffer was drawn unconverted (612)"
  expect_words boost 627 4
  [ "$(count boost 606)" = 0 ] || fail "boost: an upscale failed"
  expect_mode boost 1
  [ "$(value "$work/boost/report.txt" firstBuffer)" = 1440x810 ] || fail "boost: the game did not see the render size"
  [ "$(value "$work/boost/report.txt" stateCheck)" = passed ] || fail "boost: the device state changed across a present"
  [ "$(value "$work/boost/report.txt" pictureDifference)" = 0 ] ||
    fail "boost: the game's frame is not its test picture (its coordinates were not converted right)"
  "$filter_check" --exact "$work/boost/game/drawn.png" "$work/boost/game/shown.png" ||
    fail "boost: the window is not the filtered frame"
  expect_marker boost "$work/boost/game/shown.png" 1920 1080
fi

# Below 640x360 in one dimension the device is left alone.
if run small --width 1024 --height 340 --frames 5; then
  expect_words small 304 "1024 340"
  [ "$(count small 602)" = 0 ] || fail "small: a device below 640x360 was activated"
  [ "$(value "$work/small/report.txt" lastBuffer)" = 1024x340 ] || fail "small: the game did not get its real buffer"
  expect_mode small 0
fi

# A resize is answered with Reset, which re-activates at the new size.
if run resize --width 1280 --height 720 --frames 12 --resize 1600x900@6 --check-state; then
  [ "$(setup_words resize)" = "$(printf '960 540 75 1280 720 22 0 1\n1200 676 75 1600 900 22 0 1')" ] ||
    fail "resize: events 602 '$(words resize 602 | tr '\n' '|')'"
  expect_words resize 610 "1600 900 22 1 0 1 1"
  [ "$(count resize 611)" = 0 ] || fail "resize: the reset failed"
  [ "$(value "$work/resize/report.txt" lastBuffer)" = 1200x676 ] || fail "resize: the game did not get the new render size"
  [ "$(value "$work/resize/report.txt" stateCheck)" = passed ] || fail "resize: the device state changed across a present"
fi

# A Direct3D 9Ex game (Direct3DCreate9Ex, CreateDeviceEx, PresentEx, ResetEx): set up at its
# creation, re-set up at its ResetEx, and the window shows the filtered last frame at the new size.
if run ex --ex --width 1920 --height 1080 --frames 12 --resize 1600x900@6 --check-state \
  --dump-input drawn.png --capture shown.png; then
  [ "$(value "$work/ex/report.txt" device)" = Direct3D9Ex ] || fail "ex: the game did not make an Ex device"
  expect_words ex 613 "1 1920 1080 22 1 0 1 1 0"
  [ "$(setup_words ex)" = "$(printf '1440 810 75 1920 1080 22 0 1\n1200 676 75 1600 900 22 0 1')" ] ||
    fail "ex: events 602 '$(words ex 602 | tr '\n' '|')'"
  expect_words ex 610 "1600 900 22 1 0 1 1"
  [ "$(count ex 611)" = 0 ] || fail "ex: the reset failed"
  [ "$(count ex 607)" = 1 ] || fail "ex: event 607 not logged once"
  [ "$(count ex 606)" = 0 ] || fail "ex: an upscale failed"
  expect_mode ex 1
  [ "$(value "$work/ex/report.txt" lastBuffer)" = 1200x676 ] || fail "ex: the game did not get the new render size"
  [ "$(value "$work/ex/report.txt" stateCheck)" = passed ] || fail "ex: the device state changed across a present"
  [ "$(value "$work/ex/report.txt" pictureDifference)" = 0 ] || fail "ex: the game's frame is not its test picture"
  "$filter_check" --exact "$work/ex/game/drawn.png" "$work/ex/game/shown.png" ||
    fail "ex: the window is not the filtered frame"
  expect_marker ex "$work/ex/game/shown.png" 1600 900
fi

# A game too slow at full scale: the controller steps the scale down, posts WM_SIZE, the game
# answers with a Reset and the proxy re-activates at the new scale.
source "$root/tests/e2e/slow_scene.sh"
run_slow_scene 602

boost_finish d3d9
