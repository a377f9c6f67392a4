#!/usr/bin/env bash
# Loads each proxy into the probe program under Wine: active, with a second copy, and inert
# beside a Unity data folder.   probe.sh PROBE.exe WORKDIR DXGI D3D9 VULKAN
# The active proxy sits in a folder of its own, so that the system libraries the probe loads
# before it (d3d11 and its dxgi) are the system's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
probe="$1" work="$2"; shift 2
declare -A apis=([dxgi]=dxgi [d3d9]=d3d9 [vulkan-1]=vulkan)
source "$root/tools/wine-env.sh"
tarvex_start_wine
status=0
for proxy_file in "$@"; do
  name="$(basename "$proxy_file" .dll)"
  api="${apis[$name]}"
  dir="$work/$name"
  rm -rf "$dir"; mkdir -p "$dir/proxy" "$dir/copy" "$dir/Unity/Game_Data"
  # vulkan-1 forwards through its own stubs, not export forwarders.
  allow=(); [ "$name" != vulkan-1 ] || allow=(--allow-none)
  "$root/build/host/bin/adapt-proxy" "${allow[@]}" "$proxy_file" "$dir/proxy/$name.dll" >/dev/null
  cp "$dir/proxy/$name.dll" "$dir/copy/$name.dll"
  cp "$probe" "$dir/probe.exe"
  cp "$dir/proxy/$name.dll" "$dir/Unity/$name.dll"
  cp "$probe" "$dir/Unity/Game.exe"
  : > "$dir/Unity/Game_Data/mainData"
  win="$(winepath -w "$dir")"
  echo "--- $name active"
  (cd "$dir" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$name=n,b" wine ./probe.exe "$api" "$win\\proxy\\$name.dll" "$win\\copy\\$name.dll") || status=1
  echo "--- $name inert (Unity game)"
  (cd "$dir/Unity" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$name=n,b" wine ./Game.exe "$api" "$win\\Unity\\$name.dll" --inert) || status=1
done
exit $status
