#!/usr/bin/env bash
# End to end under Wine: every sample game runs and renders without a proxy and with the proxy
# that applies to it, and the proxy's status block holds its start-up events.
#   samples_e2e.sh ARCH SAMPLES_DIR WORK_DIR IMAGE_DIFF DXGI_DLL D3D9_DLL VULKAN_DLL FILTER_CHECK
# Prints one line per check that fails and a table of what was measured; exit code 1 on failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="$1" samples="$2" work="$3" image_diff="$4"
declare -A proxy_files=([dxgi]="$5" [d3d9]="$6" [vulkan-1]="$7")
filter_check="$8"

# What a game shows with a proxy beside it, per sample (the table's expectation column):
#   same      the proxy only forwards: the game renders at the window's size exactly as without it
#   upscaled  the game renders at the render size (75 % of the window, even) and the window shows
#             that frame through the filter: the CPU reference of both passes applied to the frame
#             the game drew, within the tolerances of the compiled forms (filter-check)
# A back-end that starts upscaling switches its sample's column from "same" to "upscaled".
capture_tolerance=2 # capture against the frame drawn at the same size
common=(--width 640 --height 360 --frames 8 --heavy 16)
# Direct3D 12 runs on the newer lavapipe that tools/setup.sh unpacks: on Debian 12's, Wine 8's
# vkd3d reads no texture in a shader, so the filter could not show anything.
d3d12_icd="$("$root/tools/mesa-backports.sh" --icd)"

# sample  proxy  status-block word  API number of event 100  expectation  extra switches of the resize run
table=(
  "d3d9   d3d9     d3d9   1  upscaled  --check-state"
  "d3d11  dxgi     dxgi   0  upscaled  --check-state"
  "d3d12  dxgi     dxgi   0  upscaled"
  "vulkan vulkan-1 vulkan 2  upscaled"
)

# The windows go to an X display of this run's own: the shared one carries other programs' windows,
# which would cover ours where the capture reads the screen.
xvfb_pid=""
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null' EXIT
start_private_display() {
  local n
  for n in $(seq 140 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      # Still ours: another run that took the same number leaves this server to exit at once.
      if kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}
start_private_display || { echo "FAIL ($arch): cannot start a display of its own"; exit 1; }

failures=0
measured=-
summary=()
fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}
value() { sed -n "s/^$2=//p" "$1" 2>/dev/null | head -n 1; }

# run NAME SAMPLE PROXY ARGS...: runs a sample into WORK/NAME, leaves report, status, images, log.
run() {
  local name="$1" sample="$2" proxy="$3"
  shift 3
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  local proxy_dir=""
  [ "$proxy" = none ] || proxy_dir="$(dirname "${proxy_files[$proxy]}")"
  local driver=()
  if [ "$sample" = d3d12 ]; then
    [ -n "$d3d12_icd" ] || { fail "$name: no newer lavapipe for Direct3D 12 (run tools/mesa-backports.sh)"; return 1; }
    driver=(VK_ICD_FILENAMES="$d3d12_icd")
  fi
  # The Vulkan sample runs with its proxy under the Khronos validation layer, whose messages go to a
  # file of the run's own; the loader's log shows that the layer was inserted.
  local validated=()
  if [ "$sample" = vulkan ] && [ "$proxy" != none ]; then
    printf '%s\n' "khronos_validation.report_flags = error,warn,perf" \
      "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG" \
      "khronos_validation.log_filename = $dir/validation.txt" >"$dir/vk_layer_settings.txt"
    validated=(VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LAYER_SETTINGS_PATH="$dir/vk_layer_settings.txt"
      VK_LOADER_DEBUG=layer)
  fi
  env "${driver[@]}" "${validated[@]}" TARVEX_PROXY_DIR="$proxy_dir" "$root/tools/run-game.sh" --proxy "$proxy" \
    --arch "$arch" --dir "$dir/game" "$samples/sample-$sample.exe" --report "$dir/report.txt" \
    --status-out "$dir/status.txt" --dump-input "$dir/dump.png" --capture "$dir/capture.png" "$@" >"$dir/log.txt" 2>&1
  local code=$?
  if [ "${#validated[@]}" -gt 0 ]; then
    grep -q 'Insert instance layer "VK_LAYER_KHRONOS_validation"' "$dir/log.txt" ||
      fail "$name: the validation layer was not inserted (log: $dir/log.txt)"
    [ ! -s "$dir/validation.txt" ] ||
      fail "$name: the validation layer reported $(grep -c 'Validation' "$dir/validation.txt") messages ($dir/validation.txt)"
  fi
  # Wine 8 now and then kills the 32-bit Direct3D 11 sample with SIGKILL (137) while it exits
  # after a run that resized its buffers, with or without a proxy (seen in about one run in ten
  # of both). Only that counts by the game's own report, and it is printed each time. Any other
  # death at exit fails: the proxy once kept the device alive into ExitProcess and the driver's
  # teardown crashed (139, "double free or corruption").
  if [ "$code" = 137 ] && [ "$arch" = Win32 ] && [ "$sample" = d3d11 ] &&
    [ "$(value "$dir/report.txt" exitCode)" = 0 ]; then
    echo "note ($arch): $name was killed by Wine (137) while exiting after a successful run; counted by its report"
    code=0
  fi
  if [ "$code" != 0 ]; then
    fail "$name exited with $code: $(value "$dir/report.txt" failure) (log: $dir/log.txt)"
    return 1
  fi
}

# Prints "WxH" of an image.
image_size() { "$image_diff" "$1" "$1" 2>/dev/null | sed -n 's/^size \([0-9x]*\) .*/\1/p'; }

# 75 % of a window dimension, rounded to an even number of pixels, as the proxies scale it.
scaled() { echo $((2 * (($1 * 75 + 100) / 200))); }

# Sets `measured` to "max/mean" of A against B (B resampled to A's size when RESAMPLE is set) and
# fails when the largest difference is above MAX or the mean above MEAN ("-": any mean).
check_images() { # NAME LABEL A B MAX MEAN [--resample]
  local out mean=()
  [ "$6" = - ] || mean=(--mean "$6")
  out="$("$image_diff" "$3" "$4" --max "$5" "${mean[@]}" ${7:-} 2>&1)" || fail "$1: $2: $out"
  measured="$(echo "$out" | sed -n 's/^size [0-9x]* max \([0-9]*\) .* mean \([0-9.]*\);.*/\1\/\2/p')"
  [ -n "$measured" ] || measured=-
}

# The frame was the test picture at the buffer size the expectation gives for this window, and the
# window showed that frame (`measured`: how closely).
check_frame() { # NAME WIDTH HEIGHT EXPECTATION
  local dir="$work/$1" width="$2" height="$3" expectation="$4"
  local report="$dir/report.txt" picture buffer
  picture="$(value "$report" pictureDifference)"
  [ "$picture" = 0 ] || fail "$1: the drawn frame is not the test picture (difference '$picture')"
  buffer="$(value "$report" lastBuffer)"
  case "$expectation" in
    same)
      [ "$buffer" = "${width}x$height" ] || fail "$1: the game rendered at $buffer, expected ${width}x$height"
      check_images "$1" "window and drawn frame" "$dir/capture.png" "$dir/dump.png" "$capture_tolerance" -
      ;;
    upscaled)
      local render="$(scaled "$width")x$(scaled "$height")"
      [ "$buffer" = "$render" ] || fail "$1: the game rendered at $buffer, expected the render size $render"
      [ "$(image_size "$dir/capture.png")" = "${width}x$height" ] ||
        fail "$1: the window showed $(image_size "$dir/capture.png"), expected ${width}x$height"
      # Direct3D 9 runs the Shader Model 3 form, whose reciprocals are exact.
      local out arithmetic=()
      case "$1" in d3d9-*) arithmetic=(--exact) ;; esac
      out="$("$filter_check" "${arithmetic[@]}" "$dir/dump.png" "$dir/capture.png" 2>&1)" ||
        fail "$1: the window is not the filtered frame: $out"
      measured="filter $(echo "$out" | sed -n 's/.*max difference \([0-9]*\)\/255.*/\1/p')"
      ;;
    *) fail "$1: unknown expectation '$expectation'" ;;
  esac
}

check_status() { # NAME WORD API
  local status="$work/$1/status.txt"
  grep -Eq "^block $2 magic 0x32535654 size 7184 " "$status" || fail "$1: no valid '$2' status block: $(head -n 1 "$status")"
  grep -Eq "^$2 100 [0-9:.]+ $3\$" "$status" || fail "$1: no event 100 with word $3 in the '$2' block"
  grep -Eq "^$2 102 [0-9:.]+ 60 50 90 75\$" "$status" || fail "$1: no event 102 with 60 50 90 75 in the '$2' block"
}

# With a forwarding proxy, the game draws and shows exactly what it does without one.
check_same_as_native() { # SAMPLE
  local native="$work/$1-none" proxied="$work/$1-proxy"
  [ -f "$native/dump.png" ] || return 0
  check_images "$1-proxy" "frames with and without the proxy" "$proxied/dump.png" "$native/dump.png" 0 -
  check_images "$1-proxy" "windows with and without the proxy" "$proxied/capture.png" "$native/capture.png" \
    "$capture_tolerance" -
}

for row in "${table[@]}"; do
  read -r sample proxy word api expectation extra <<<"$row"
  read -r -a extra <<<"${extra:-}"
  native=- proxied=- resized=-
  if run "$sample-none" "$sample" none "${common[@]}"; then
    check_frame "$sample-none" 640 360 same
    native="$measured"
    [ ! -s "$work/$sample-none/status.txt" ] || fail "$sample-none: a status block without any proxy"
  fi
  if run "$sample-proxy" "$sample" "$proxy" "${common[@]}"; then
    check_frame "$sample-proxy" 640 360 "$expectation"
    proxied="$measured"
    check_status "$sample-proxy" "$word" "$api"
    [ "$expectation" != same ] || check_same_as_native "$sample"
  fi
  # A game that resizes its window (and checks its pipeline state) keeps rendering right.
  if run "$sample-resize" "$sample" "$proxy" "${common[@]}" --resize 800x450@3 "${extra[@]}"; then
    check_frame "$sample-resize" 800 450 "$expectation"
    resized="$measured"
    [ "$(value "$work/$sample-resize/report.txt" resizes)" -ge 1 ] || fail "$sample-resize: the window resize was not answered"
    case " ${extra[*]} " in
      *" --check-state "*) [ "$(value "$work/$sample-resize/report.txt" stateCheck)" = passed ] ||
          fail "$sample-resize: state check $(value "$work/$sample-resize/report.txt" stateCheck)" ;;
    esac
  fi
  summary+=("$(printf '%-7s %-9s %-9s native %-9s with proxy %-11s resized %s' \
    "$sample" "$proxy" "$expectation" "$native" "$proxied" "$resized")")
done

echo "--- sample games, $arch: largest/mean per-channel difference of the window and the frame drawn"
printf '%s\n' "${summary[@]}"
[ "$failures" = 0 ] && echo "all checks passed" || echo "$failures checks failed"
[ "$failures" = 0 ]
