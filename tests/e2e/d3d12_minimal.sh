#!/usr/bin/env bash
# The least a Direct3D 12 game does (minimal_d3d12.cpp: device, factory and queue in either
# order, a swap chain of three buffers, clears), not large-address-aware in 32-bit builds,
# without and with the dxgi proxy under Wine: it must run in both creation orders, and boosted
# render at 75 % with the window showing the filter applied to the frame it drew.
#   d3d12_minimal.sh ARCH PROGRAM WORK_DIR DXGI_DLL FILTER_CHECK
#
# Wine workaround, used only where this machine needs it and printed each time: Wine 8's vkd3d
# backs every CBV/SRV/UAV descriptor heap, whatever its size, with Vulkan descriptor sets for a
# million descriptors of each of six kinds, and the newer lavapipe maps each set in full (232 MiB;
# 1.36 GiB of address space per heap, measured). A 32-bit process that is not large-address-aware
# has 2 GiB, of which about 0.7 GiB is left after the device is made: not one such heap fits, the
# program's own or the filter's, and the mapping that fails ends the process in winevulkan's
# assertion ("!status", loader_thunks.c). On Windows a heap costs its descriptors. When the program
# cannot make one heap of its own here without the proxy, the runs use vkd3d's other heap mode
# (VKD3D_CONFIG=virtual_heaps), which costs what the descriptors cost.
set -uo pipefail
arch="$1" program="$2" work="$3" filter_check="$5"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" dxgi "$4" "$program"

use_d3d12_lavapipe

expect_no_failures() { # no failure event of the back-end: 306, 500 to 513, 515 to 530
  local codes
  codes="$(grep -E '^dxgi (306|50[0135-9]|51[0-35-9]|52[0-9]|530) ' "$work/$1/status.txt" | cut -d' ' -f2 | tr '\n' ' ')"
  [ -z "$codes" ] || fail "$1: failure events $codes"
}

# The 32-bit program must be what it stands for: not large-address-aware (PE characteristics 0x20).
if [ "$arch" = Win32 ]; then
  pe="$(od -An -tu4 -j 60 -N 4 "$program" | tr -d ' ')"
  characteristics="$(od -An -tu2 -j "$((pe + 22))" -N 2 "$program" | tr -d ' ')"
  [ $((characteristics & 0x20)) = 0 ] || fail "the 32-bit program is large-address-aware"
fi

# Whether one CBV/SRV/UAV heap of the program's own fits in its process here, without any proxy.
probe() {
  rm -rf "$work/probe"
  mkdir -p "$work/probe"
  "$root/tools/run-game.sh" --proxy none --arch "$arch" --dir "$work/probe/game" "$program" --own-heap --frames 1 \
    --report "$work/probe/report.txt" >"$work/probe/log.txt" 2>&1 &&
    [ "$(value "$work/probe/report.txt" exitCode)" = 0 ]
}
if ! probe; then
  echo "Wine workaround ($arch): this program cannot make one CBV/SRV/UAV descriptor heap of its own without" \
    "the proxy here (vkd3d reserves 1.36 GiB per heap on this lavapipe; $(grep -o 'Assertion failed.*' "$work/probe/log.txt" | head -n 1));" \
    "the runs use VKD3D_CONFIG=virtual_heaps"
  export VKD3D_CONFIG=virtual_heaps
  probe || fail "the program cannot make its own heap even with VKD3D_CONFIG=virtual_heaps (log: $work/probe/log.txt)"
fi

shots=(--dump-input drawn.png --capture shown.png)
for order in device-first factory-first; do
  if PROXY=none run "native-$order" --order "$order" --buffers 3 --frames 6; then
    expect_value "native-$order" lastBuffer 1280x720
    expect_value "native-$order" frames 6
  fi
  if run "boost-$order" --order "$order" --buffers 3 --frames 10 "${shots[@]}"; then
    expect_words "boost-$order" 309 "1 1280 720 28 3 1 4"
    expect_words "boost-$order" 502 "2"
    expect_words "boost-$order" 307 "960 540 75 1280 720 0"
    expect_words "boost-$order" 514 "1"
    expect_no_failures "boost-$order"
    expect_mode "boost-$order" 1
    expect_value "boost-$order" lastBuffer 960x540
    expect_value "boost-$order" frames 10
    "$filter_check" "$work/boost-$order/game/drawn.png" "$work/boost-$order/game/shown.png" ||
      fail "boost-$order: the window is not the filtered frame"
  fi
done

boost_finish "D3D12 minimal"
