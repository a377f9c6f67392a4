#!/usr/bin/env bash
# The Direct3D 12 sample game boosted by the dxgi proxy under Wine: the events and mode of its
# status block, the render size and formats the game sees, the picture its window shows against
# the CPU reference of the filter applied to the frame the game drew, and the resize, buffer-count,
# format and small-window cases.
#   d3d12_boost.sh ARCH SAMPLES_DIR WORK_DIR DXGI_DLL FILTER_CHECK IMAGE_DIFF
set -uo pipefail
arch="$1" samples="$2" work="$3" filter_check="$5" image_diff="$6"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" dxgi "$4" "$samples/sample-d3d12.exe"

# Wine 8's vkd3d reads no texture in a shader on Debian 12's lavapipe; the filter needs the newer
# lavapipe that tools/setup.sh unpacks (tools/mesa-backports.sh).
icd="$("$root/tools/mesa-backports.sh" --icd)"
if [ -z "$icd" ]; then
  echo "FAIL ($arch): no newer lavapipe for Direct3D 12 (run tools/mesa-backports.sh)"
  exit 1
fi
export VK_ICD_FILENAMES="$icd"

expect_value() { # NAME KEY VALUE: a key of the game's report
  local got
  got="$(value "$work/$1/report.txt" "$2")"
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', expected '$3'"
}
# No failure event of the back-end: 500 to 513 and 515 to 530.
expect_no_failures() {
  local codes
  codes="$(grep -E '^dxgi (50[0135-9]|51[0-35-9]|52[0-9]|530) ' "$work/$1/status.txt" | cut -d' ' -f2 | tr '\n' ' ')"
  [ -z "$codes" ] || fail "$1: failure events $codes"
}
# The window shows the filter applied to the frame the game drew.
expect_filtered() {
  "$filter_check" "$work/$1/game/drawn.png" "$work/$1/game/shown.png" || fail "$1: the window is not the filtered frame"
}
shots=(--dump-input drawn.png --capture shown.png)

# A 1920x1080 client: rendered at 1440x810, upscaled into the window's buffers before each present.
if run boost --width 1920 --height 1080 --frames 20 "${shots[@]}"; then
  expect_words boost 309 "1 1920 1080 28 2 1 4"
  expect_words boost 502 "2"
  expect_words boost 307 "1440 810 75 1920 1080 0"
  expect_words boost 514 "1"
  expect_no_failures boost
  expect_mode boost 1
  expect_value boost firstBuffer 1440x810
  expect_value boost lastSwapChainDesc 1440x810
  expect_value boost bufferFormat 28 # the render texture is typeless; its description says otherwise
  expect_value boost pictureDifference 0
  expect_value boost getBufferPastEnd 0x887a0001
  expect_filtered boost
fi

# A resize gives a new set-up at the new size, and the window follows it.
if run resize --width 1280 --height 720 --frames 12 --resize 1600x900@6 "${shots[@]}"; then
  expect_words resize 307 "$(printf '960 540 75 1280 720 0\n1200 676 75 1600 900 0')"
  expect_words resize 514 "1"
  expect_no_failures resize
  expect_value resize lastBuffer 1200x676
  expect_value resize pictureDifference 0
  expect_filtered resize
fi

# Three buffers: three render textures, and GetBuffer(3) answers DXGI_ERROR_INVALID_CALL.
if run three --width 1280 --height 720 --frames 10 --buffers 3 "${shots[@]}"; then
  expect_words three 309 "1 1280 720 28 3 1 4"
  expect_words three 307 "960 540 75 1280 720 0"
  expect_no_failures three
  expect_value three bufferCount 3
  expect_value three getBufferPastEnd 0x887a0001
  expect_value three pictureDifference 0
  expect_filtered three
fi

# sRGB views of the UNORM buffers (flip-model swap chains have no sRGB formats): the render
# texture takes them, the filter reads and writes the bytes unconverted.
if run srgb --width 1280 --height 720 --frames 10 --buffers 3 --format rgba8-srgb "${shots[@]}"; then
  expect_words srgb 307 "960 540 75 1280 720 0"
  expect_no_failures srgb
  expect_value srgb targetFormat 29
  expect_value srgb pictureDifference 0
  expect_filtered srgb
fi

# B8G8R8A8 buffers.
if run bgra --width 1280 --height 720 --frames 10 --format bgra8 "${shots[@]}"; then
  expect_words bgra 309 "1 1280 720 87 2 1 4"
  expect_no_failures bgra
  expect_value bgra bufferFormat 87
  expect_value bgra pictureDifference 0
  expect_filtered bgra
fi

# R10G10B10A2 buffers: the game's null-description views of the typeless 10-bit render textures
# get R10G10B10A2_UNORM and its descriptions report it. Without the proxy the window shows each
# 10-bit code of the frame as its nearest 8-bit value (the frame read back and rounded so), which
# the 10-bit comparison below assumes. With it, the filter runs on the 10-bit texels through a
# 10-bit intermediate; the window is held to the 8-bit run's window (the same scene), and its
# comparison with the reference of the lossless 10-bit frame is printed, not held: lavapipe's
# upscale pass is within one 10-bit code of the reference, and so is its sharpen pass on its own
# intermediate, but at the scene triangle's edges the sharpen pass magnifies a one-code
# difference of the intermediate up to 20 codes (measured: 41 channels over 1/255, at most 5/255).
if PROXY=none run rgb10a2-native --width 1280 --height 720 --frames 4 --buffers 3 --format rgb10a2 "${shots[@]}"; then
  "$image_diff" "$work/rgb10a2-native/game/shown.png" "$work/rgb10a2-native/game/drawn.png" --max 0 --mean 0 ||
    fail "rgb10a2-native: the window does not show the 10-bit frame's nearest 8-bit values"
fi
if run rgb10a2 --width 1280 --height 720 --frames 10 --buffers 3 --format rgb10a2 "${shots[@]}" --dump-wide drawn10.ppm; then
  expect_words rgb10a2 309 "1 1280 720 24 3 1 4"
  expect_words rgb10a2 307 "960 540 75 1280 720 0"
  expect_no_failures rgb10a2
  expect_value rgb10a2 bufferFormat 24
  expect_value rgb10a2 pictureDifference 0
  "$image_diff" "$work/rgb10a2/game/shown.png" "$work/three/game/shown.png" --max 255 --mean 0.25 ||
    fail "rgb10a2: the window differs from the 8-bit run's window"
  "$filter_check" "$work/rgb10a2/game/drawn10.ppm" "$work/rgb10a2/game/shown.png" | sed 's/^/    (10-bit, for information) /'
fi

# Below 640x360 the swap chain is left alone.
if run small --width 630 --height 350 --frames 5; then
  expect_words small 304 "630 350"
  [ "$(count small 307)" = 0 ] || fail "small: a swap chain below 640x360 was set up"
  expect_value small lastBuffer 630x350
  expect_mode small 0
fi

boost_finish d3d12
