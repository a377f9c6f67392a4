#!/usr/bin/env bash
# A Direct3D 12 program that lays itself out from the window's client size, as a UI toolkit's
# D3D12 example does (window_layout_d3d12.cpp), without and with the dxgi proxy under Wine. With
# the proxy it must be shown the render size as its client area (events 312, 313) and lay out its
# frame at that size; the window must show the filter applied to that frame (against the CPU
# reference), its button where it would be without the proxy (within a pixel after scaling), and
# clicks where the button is shown (a posted mouse message, the cursor) must land on it.
#   d3d12_window_layout.sh ARCH PROGRAM WORK_DIR DXGI_DLL FILTER_CHECK
set -uo pipefail
arch="$1" program="$2" work="$3" filter_check="$5"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" dxgi "$4" "$program"

use_d3d12_lavapipe

# NAME KEY L,T,R,B: a rectangle of the report within one pixel of this one, edge by edge.
expect_near() {
  local got
  got="$(value "$work/$1/report.txt" "$2")"
  local -a a b
  IFS=, read -r -a a <<<"$got"
  IFS=, read -r -a b <<<"$3"
  if [ "${#a[@]}" != 4 ]; then
    fail "$1: $2 is '$got', expected near '$3'"
    return
  fi
  local i d
  for i in 0 1 2 3; do
    d=$((a[i] - b[i]))
    [ "${d#-}" -le 1 ] || { fail "$1: $2 is '$got', expected within a pixel of '$3'"; return; }
  done
}
# NAME KEY: a click of the report that landed on the button.
expect_hit() {
  case "$(value "$work/$1/report.txt" "$2")" in
    *" hit") ;;
    *) fail "$1: $2 is '$(value "$work/$1/report.txt" "$2")', expected a hit on the button" ;;
  esac
}
# NAME W H RW RH: the game's button laid out for RW x RH, as the window of W x H shows it.
scaled_button() {
  local rect
  rect="$(value "$work/$1/report.txt" button)"
  local -a r
  IFS=, read -r -a r <<<"$rect"
  echo "$((r[0] * $2 / $4)),$((r[1] * $3 / $5)),$((r[2] * $2 / $4)),$((r[3] * $3 / $5))"
}
shots=(--dump-input drawn.png --capture shown.png)

# Without the proxy: the layout of the window's size, the button where the layout puts it.
if PROXY=none run native --width 1280 --height 720 --frames 4 "${shots[@]}"; then
  expect_value native displaySize 1280x720
  expect_value native layoutDifference 0
  expect_value native shownButton 768,396,1024,504
  expect_value native postedClick "896,450 hit"
  expect_value native postedBeside "765,450 miss"
  expect_value native cursorClick "896,450 hit"
fi

# Boosted: its first frame's viewport of the real size starts the remapping; from then on it
# lays out at 960x540, the window shows that frame upscaled, and clicks find the button.
if run boost --width 1280 --height 720 --frames 6 "${shots[@]}"; then
  expect_words boost 307 "960 540 75 1280 720 0"
  expect_words boost 312 "1280 720 960 540"
  expect_words boost 313 "960 540 1280 720"
  expect_value boost displaySize 960x540
  expect_value boost lastBuffer 960x540
  expect_value boost layoutDifference 0
  expect_value boost button 576,297,768,378
  expect_near boost shownButton "$(value "$work/native/report.txt" shownButton)"
  expect_hit boost postedClick
  expect_value boost postedBeside "573,337 miss"
  expect_hit boost cursorClick
  "$filter_check" "$work/boost/game/drawn.png" "$work/boost/game/shown.png" ||
    fail "boost: the window is not the filtered frame"
fi

# The window resized as a toolkit answers WM_SIZE (ResizeBuffers to the size it gives): a new
# render size, and the layout and clicks follow it.
if run resized --width 1280 --height 720 --frames 8 --resize 1600x900@3 "${shots[@]}"; then
  expect_words resized 307 "$(printf '960 540 75 1280 720 0\n1200 676 75 1600 900 0')"
  expect_value resized displaySize 1200x676
  expect_value resized lastBuffer 1200x676
  expect_value resized layoutDifference 0
  expect_near resized shownButton "$(scaled_button resized 1600 900 1200 676)"
  expect_hit resized postedClick
  expect_hit resized cursorClick
  "$filter_check" "$work/resized/game/drawn.png" "$work/resized/game/shown.png" ||
    fail "resized: the window is not the filtered frame"
fi

boost_finish "D3D12 window layout"
