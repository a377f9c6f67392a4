# Sourced by the main job's parts: telling the main job what is being waited for (its progress
# lines), and for one API (when $api is set: d3d9, d3d11, d3d12 or vulkan; sets proxy, word, label
# and game) running its sample game and reading its report. Needs root (the repository).
declare -A demo_proxies=([d3d9]=d3d9 [d3d11]=dxgi [d3d12]=dxgi [vulkan]=vulkan-1)
declare -A demo_words=([d3d9]=d3d9 [d3d11]=dxgi [d3d12]=dxgi [vulkan]=vulkan)
declare -A demo_labels=([d3d9]="Direct3D 9" [d3d11]="Direct3D 11" [d3d12]="Direct3D 12" [vulkan]=Vulkan)
if [ -n "${api:-}" ]; then
  proxy="${demo_proxies[$api]}" word="${demo_words[$api]}" label="${demo_labels[$api]}"
  game="$root/build/x64/tests/samples/sample-$api.exe"
  # Direct3D 12 runs on the newer lavapipe (tools/mesa-backports.sh): Wine 8's vkd3d reads no
  # texture in a shader on Debian 12's.
  [ "$api" != d3d12 ] || export VK_ICD_FILENAMES="$("$root/tools/mesa-backports.sh" --icd)"
fi

# progress SECONDS TEXT: what the job waits for now and about how long it takes; the main job
# prints it while it lasts (TARVEX_DEMO_NOW is its file; without one nothing is written).
progress() {
  [ -n "${TARVEX_DEMO_NOW:-}" ] || return 0
  printf '%s|%s|%s\n' "$(date +%s)" "$1" "$2" >"$TARVEX_DEMO_NOW.new" && mv -f "$TARVEX_DEMO_NOW.new" "$TARVEX_DEMO_NOW"
}

# value DIR KEY: one key of a run's report.
value() { sed -n "s/^$2=//p" "$1/report.txt" 2>/dev/null | head -n 1; }

# play DIR PROXY ARGS...: one run of the game in DIR (report.txt and status.txt there, its output
# in DIR.log); false, with the reason printed, when it failed. The command in run_prefix (an array,
# empty unless set) comes before it.
run_prefix=()
play() {
  local dir="$1" with="$2"
  shift 2
  rm -rf "${dir:?}"
  "${run_prefix[@]}" bash "$root/tools/run-game.sh" --proxy "$with" --arch x64 --dir "$dir" "$game" \
    --report report.txt --status-out status.txt "$@" >"$dir.log" 2>&1 && return 0
  echo "  the $(basename "$dir") run failed: $(value "$dir" failure) (log: $dir.log)"
  return 1
}

fps_of() { awk -v f="$1" 'BEGIN { printf "%.1f", f }'; }
