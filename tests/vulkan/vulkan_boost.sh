#!/usr/bin/env bash
# The Vulkan sample game boosted by the vulkan-1 proxy under Wine (winevulkan on lavapipe), every
# proxied run with the Khronos validation layer: its events and mode, the render size the game
# sees, the window against the CPU reference of the filter applied to the frame the game drew, the
# pass-through cases (a window below 640x360), a resize, and a Unity game left alone.
#   vulkan_boost.sh ARCH SAMPLES_DIR WORK_DIR VULKAN_DLL FILTER_CHECK IMAGE_DIFF
#
# Validation: winevulkan hands every call to the host's Vulkan loader, so the host's layer is the
# one that runs; VK_INSTANCE_LAYERS turns it on for the Windows program (both bitnesses need the
# host package of their architecture, vulkan-validationlayers and vulkan-validationlayers:i386).
# A settings file sends its messages (errors, warnings, performance) to a file of the run's own;
# the loader's layer log proves that the layer was inserted.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="$1" samples="$2" work="$3" proxy="$4" filter_check="$5" image_diff="$6"
failures=0
fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}
value() { sed -n "s/^$2=//p" "$1" 2>/dev/null | head -n 1; }

# run NAME PROXY ARGS...: the sample (PROXY vulkan-1 or none) in WORK/NAME/game, validated.
run() {
  local name="$1" with="$2"
  shift 2
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  printf '%s\n' "khronos_validation.report_flags = error,warn,perf" \
    "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG" \
    "khronos_validation.log_filename = $dir/validation.txt" >"$dir/vk_layer_settings.txt"
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LAYER_SETTINGS_PATH="$dir/vk_layer_settings.txt" \
    VK_LOADER_DEBUG=layer TARVEX_PROXY_DIR="$(dirname "$proxy")" \
    "$root/tools/run-game.sh" --proxy "$with" --arch "$arch" --dir "$dir/game" "$samples/sample-vulkan.exe" \
    --report "$dir/report.txt" --status-out "$dir/status.txt" --dump-input "$dir/drawn.png" \
    --capture "$dir/shown.png" "$@" >"$dir/log.txt" 2>&1
  local code=$?
  [ "$code" = 0 ] || fail "$name exited with $code: $(value "$dir/report.txt" failure) (log: $dir/log.txt)"
  grep -q 'Insert instance layer "VK_LAYER_KHRONOS_validation"' "$dir/log.txt" ||
    fail "$name: the validation layer was not inserted (log: $dir/log.txt)"
  if [ -s "$dir/validation.txt" ]; then
    fail "$name: the validation layer reported $(grep -c 'Validation' "$dir/validation.txt") messages:"
    grep -E 'Validation (Error|Warning|Performance)' "$dir/validation.txt" | cut -c1-400 | sort | uniq -c | head -n 10
  fi
  echo "--- $name: $(value "$dir/report.txt" fps) fps, buffers $(value "$dir/report.txt" firstBuffer) -> $(value "$dir/report.txt" lastBuffer), validation messages $(grep -c 'Validation' "$dir/validation.txt" 2>/dev/null)"
  grep '^vulkan ' "$dir/status.txt" | sed 's/^/    /'
  return "$code"
}

words() { sed -n "s/^vulkan $2 [0-9:.]* *//p" "$work/$1/status.txt"; }
count() { grep -c "^vulkan $2 " "$work/$1/status.txt"; }
expect_words() { # NAME CODE "WORDS" -- the events with this code have exactly these words, one line each
  local got
  got="$(words "$1" "$2")"
  [ "$got" = "$3" ] || fail "$1: event $2 with '$got', expected '$3'"
}
expect_mode() { grep -q "^block vulkan magic 0x32535654 size 7184 mode $2 " "$work/$1/status.txt" || fail "$1: mode is not $2"; }
expect_value() { # NAME KEY VALUE
  local got
  got="$(value "$work/$1/report.txt" "$2")"
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', expected '$3'"
}
# The window shows the frame the game drew, unchanged (as without a proxy: at most 2 apart).
expect_shown_unchanged() { "$image_diff" "$work/$1/shown.png" "$work/$1/drawn.png" --max 2 || fail "$1: the window is not the game's own frame"; }
expect_filtered() { "$filter_check" "$work/$1/drawn.png" "$work/$1/shown.png" || fail "$1: the window is not the filtered frame"; }

# A 1920x1080 client: rendered at 1440x810 and upscaled to the window.
if run boost vulkan-1 --width 1920 --height 1080 --frames 20; then
  expect_words boost 700 "1 1"
  [ "$(count boost 703)" = 1 ] && [ "$(words boost 703 | cut -d' ' -f6)" = 1 ] ||
    fail "boost: event 703 not logged once with the swapchain extension"
  expect_words boost 702 "1920 1080 1440 810 75"
  [ "$(words boost 724 | cut -d' ' -f1-5,7-9)" = "1440 810 75 1920 1080 1 0 0" ] ||
    fail "boost: event 724 with '$(words boost 724)'"
  expect_words boost 731 "1440 810 1920 1080"
  [ "$(count boost 721)$(count boost 722)$(count boost 723)" = 000 ] || fail "boost: a fallback event was logged"
  expect_mode boost 1
  expect_value boost firstBuffer 1440x810
  expect_value boost lastBuffer 1440x810
  expect_value boost pictureDifference 0
  expect_filtered boost
fi

# Below 640x360 the surface is reported as it is and the game's swapchain is its own (reason 4).
if run small vulkan-1 --width 630 --height 350 --frames 5; then
  [ "$(count small 702)" = 0 ] || fail "small: a reduced size was reported"
  expect_words small 721 "4 630 350"
  [ "$(count small 724)" = 0 ] || fail "small: a swapchain below 640x360 was upscaled"
  expect_mode small 0
  expect_value small lastBuffer 630x350
  expect_shown_unchanged small
fi

# A resize: the game recreates its swapchain (passing the old one), which is set up at the new
# size; the old one's teardown logs its presents.
if run resize vulkan-1 --width 1280 --height 720 --frames 12 --resize 1600x900@6; then
  [ "$(words resize 724 | cut -d' ' -f1-5)" = "$(printf '960 540 75 1280 720\n1200 676 75 1600 900')" ] ||
    fail "resize: set-ups '$(words resize 724 | tr '\n' ',')'"
  [ "$(words resize 720 | cut -d' ' -f9 | tr '\n' ' ')" = "0 1 " ] || fail "resize: the old swapchain was not passed on"
  [ "$(words resize 725 | head -n 1 | cut -d' ' -f1,2,4,5)" = "1280 720 0 0" ] ||
    fail "resize: the first swapchain's teardown logged '$(words resize 725)'"
  expect_value resize lastBuffer 1200x676
  expect_value resize pictureDifference 0
  expect_filtered resize
fi

# A game too slow at full scale: the controller lowers the scale, presents answer VK_SUBOPTIMAL_KHR,
# and the game recreates its swapchain at the new render size. The controller decides only between
# 10 and 57 frames per second, so the scene is first fitted to about 25 fps at the start scale.
# fit_slow_scene sets heavy.
fit_slow_scene() {
  heavy=300
  local fps=-
  for attempt in 1 2 3; do
    run calibrate vulkan-1 --width 1280 --height 720 --seconds 3 --heavy "$heavy" >/dev/null || break
    fps="$(value "$work/calibrate/report.txt" fps)"
    heavy="$(awk -v h="$heavy" -v f="$fps" 'BEGIN { n = int(h * f / 25); if (n < 1) n = 1; if (n > 5000) n = 5000; print n }')"
    awk -v f="$fps" 'BEGIN { exit !(f > 18 && f < 35) }' && break
  done
  echo "--- slow scene: heavy $heavy (calibration ran at $fps fps)"
}
# A run with no scale change whose frame rate was outside the controller's range proves nothing
# (the machine's load changed after the fitting: the controller was right to hold); it is fitted
# and run once more, and said so.
slow_state=out
for attempt in 1 2; do
  fit_slow_scene
  run slow vulkan-1 --width 1280 --height 720 --seconds 26 --heavy "$heavy" || { slow_state=failed; break; }
  slow_fps="$(value "$work/slow/report.txt" fps)"
  if [ "$(count slow 208)" -ge 1 ] || awk -v f="$slow_fps" 'BEGIN { exit !(f > 10 && f < 57) }'; then
    slow_state=ran
    break
  fi
  echo "note ($arch): the slow scene ran at $slow_fps fps, outside the controller's 10-57 range, and kept its scale; fitted again"
done
[ "$slow_state" != out ] || fail "slow: the scene never ran inside the controller's 10-57 fps range (last $slow_fps fps)"
if [ "$slow_state" = ran ]; then
  [ "$(count slow 208)" -ge 1 ] || fail "slow: the controller never changed the scale"
  # The controller may change the scale more than once on a loaded machine: every set-up after a
  # change is at the scale of the latest change before it, and the last one at the last change's.
  stale="$(awk '$2 == 208 { scale = $5 } $2 == 724 && scale != "" && $6 != scale { print $0 " (scale " scale ")" }' \
    "$work/slow/status.txt")"
  [ -z "$stale" ] || fail "slow: a set-up after a scale change is not at the new scale: $stale"
  new_scale="$(words slow 208 | tail -n 1 | cut -d' ' -f2)"
  last_setup="$(words slow 724 | tail -n 1)"
  [ "$(echo "$last_setup" | cut -d' ' -f3)" = "$new_scale" ] || fail "slow: the last set-up ($last_setup) is not at the last scale $new_scale"
  # The swapchain made at 75 was answered VK_SUBOPTIMAL_KHR before the game replaced it.
  [ "$(words slow 725 | head -n 1 | cut -d' ' -f5)" = 1 ] || fail "slow: the first swapchain ended without a pending rescale: '$(words slow 725 | head -n 1)'"
  [ "$(value "$work/slow/report.txt" swapchainRecreations)" -ge 1 ] 2>/dev/null || fail "slow: the game never recreated its swapchain"
  [ "$(value "$work/slow/report.txt" lastBuffer)" != 960x540 ] || fail "slow: the game still renders at 75 %"
fi

# A Unity game: the proxy only forwards (no block), and the game is exactly as without it.
run native none --width 1280 --height 720 --frames 5
unity_dir="$work/unity"
rm -rf "$unity_dir"
mkdir -p "$unity_dir/game/sample-vulkan_Data"
: >"$unity_dir/game/sample-vulkan_Data/mainData"
# run() clears the folder it is given, so the Unity run keeps its data folder in a prepared copy.
unity_run() {
  local dir="$work/unity"
  printf '%s\n' "khronos_validation.report_flags = error,warn,perf" \
    "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG" \
    "khronos_validation.log_filename = $dir/validation.txt" >"$dir/vk_layer_settings.txt"
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LAYER_SETTINGS_PATH="$dir/vk_layer_settings.txt" \
    VK_LOADER_DEBUG=layer TARVEX_PROXY_DIR="$(dirname "$proxy")" \
    "$root/tools/run-game.sh" --proxy vulkan-1 --arch "$arch" --dir "$dir/game" "$samples/sample-vulkan.exe" \
    --report "$dir/report.txt" --status-out "$dir/status.txt" --dump-input "$dir/drawn.png" \
    --capture "$dir/shown.png" --width 1280 --height 720 --frames 5 >"$dir/log.txt" 2>&1
}
if unity_run; then
  [ ! -s "$unity_dir/status.txt" ] || fail "unity: the proxy published a status block"
  expect_value unity firstBuffer 1280x720
  grep -q 'Insert instance layer "VK_LAYER_KHRONOS_validation"' "$unity_dir/log.txt" ||
    fail "unity: the validation layer was not inserted (log: $unity_dir/log.txt)"
  [ ! -s "$unity_dir/validation.txt" ] || fail "unity: validation messages"
  "$image_diff" "$unity_dir/drawn.png" "$work/native/drawn.png" --max 0 || fail "unity: the frame differs from the native run"
  expect_shown_unchanged unity
else
  fail "unity: the sample failed (log: $unity_dir/log.txt)"
fi

if [ "$failures" -gt 0 ]; then
  echo "vulkan boost ($arch): $failures failed checks"
  exit 1
fi
echo "vulkan boost ($arch): all checks passed"
