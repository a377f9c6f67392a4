#!/usr/bin/env bash
# Prints the filter's GPU cost beside a plain bilinear copy on Vulkan, D3D11, D3D12 and D3D9 under
# Wine, each measured with GPU timestamps and with wall time ended by a full GPU wait (see
# tools/filter-run/bench_main.cpp). D3D12 runs on the lavapipe that tools/mesa-backports.sh
# unpacks (Debian 12's cannot run it); the others on the system's drivers. Build first.
#   tools/bench/filter-bench.sh [x64|Win32] [ROUNDS] [DRAWS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-x64}" rounds="${2:-7}" draws="${3:-10}"
exe="$root/build/$arch/tools/filter-run/filter-bench.exe"
[ -f "$exe" ] || { echo "filter-bench: no $exe (run tools/build.sh)" >&2; exit 2; }
source "$root/tools/wine-env.sh"
tarvex_start_wine
trap 'tarvex_stop_display' EXIT
icd="$(bash "$root/tools/mesa-backports.sh" --icd)"
status=0
wine "$exe" --rounds "$rounds" --draws "$draws" vulkan d3d11 || status=1
if [ -n "$icd" ]; then
  VK_ICD_FILENAMES="$icd" wine "$exe" --no-header --tag "(Mesa $(version="$(cat "$(dirname "${icd%%:*}")/ready")"; echo "${version%%-*}"))" \
    --rounds "$rounds" --draws "$draws" d3d12 || status=1
else
  echo "d3d12                no figures: no newer lavapipe (run tools/setup.sh)"
  status=1
fi
wine "$exe" --no-header --rounds "$rounds" --draws "$draws" d3d9 || status=1
exit $status
