#!/usr/bin/env bash
# Starts a sample game (or any Windows program) under Wine with a chosen proxy beside it.
#   tools/run-game.sh [--proxy dxgi|d3d9|vulkan-1|none] [--arch x64|Win32] [--dir DIR] GAME.exe [ARGS...]
#   tools/run-game.sh --help
# The game and a test-bench copy of the proxy (forwarders adapted for Wine) are placed in
# DIR (default: build/run/<game>-<proxy>-<arch>); the game runs from there with the DLL
# override that makes Wine load the copy. Prints nothing of its own; exits with the game's code, or
# 2 with the reason on a bad command line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
proxy=none arch=x64 dir=""
usage="usage: run-game.sh [--proxy dxgi|d3d9|vulkan-1|none] [--arch x64|Win32] [--dir DIR] GAME.exe [ARGS...]"
bad() { echo "run-game: $*" >&2; echo "$usage" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) echo "$usage"; echo "  runs GAME.exe under Wine with a test-bench copy of the proxy beside it; ARGS go to the game"; exit 0 ;;
    --proxy | --arch | --dir)
      [ $# -ge 2 ] && [ -n "$2" ] || bad "$1 needs a value"
      case "$1" in --proxy) proxy="$2" ;; --arch) arch="$2" ;; --dir) dir="$2" ;; esac
      shift 2 ;;
    --) shift; break ;;
    -*) bad "unknown option '$1' (options come before GAME.exe)" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || bad "no GAME.exe given"
case "$proxy" in
  dxgi | d3d9 | vulkan-1 | none) ;;
  *) echo "run-game: unknown proxy '$proxy' (dxgi, d3d9, vulkan-1 or none)" >&2; exit 2 ;;
esac
case "$arch" in
  x64 | Win32) ;;
  *) echo "run-game: unknown --arch '$arch' (x64 or Win32)" >&2; exit 2 ;;
esac
game="$1"; shift
[ -f "$game" ] || { echo "run-game: no game at $game" >&2; exit 2; }
# The machine field of the PE header: a proxy of the other bitness is never loaded, and the game
# would run unboosted without a word.
pe_offset="$(od -An -tu4 -j 60 -N 4 "$game" 2>/dev/null | tr -d ' ')" || true
signature="" machine=""
if [ "$(head -c 2 "$game")" = MZ ] && [ -n "$pe_offset" ]; then
  signature="$(od -An -c -j "$pe_offset" -N 2 "$game" 2>/dev/null | tr -d ' ')" || true
  machine="$(od -An -tx2 -j "$((pe_offset + 4))" -N 2 "$game" 2>/dev/null | tr -d ' ')" || true
fi
[ "$signature" = PE ] || { echo "run-game: $game is not a Windows program (no PE header)" >&2; exit 2; }
case "$machine" in
  8664) game_arch=x64 ;;
  014c) game_arch=Win32 ;;
  *) game_arch="" ;;
esac
if [ "$proxy" != none ] && [ -n "$game_arch" ] && [ "$game_arch" != "$arch" ]; then
  echo "run-game: warning: $(basename "$game") is built for $game_arch but --arch is $arch: the $arch $proxy.dll will not load and the game runs unboosted (use --arch $game_arch)" >&2
fi
game_name="$(basename "$game")"
[ -n "$dir" ] || dir="$root/build/run/${game_name%.exe}-$proxy-$arch"
mkdir -p "$dir"
cp -f "$game" "$dir/$game_name"

overrides=""
if [ "$proxy" != none ]; then
  shipped="${TARVEX_PROXY_DIR:-$root/dist/bin/$arch}/$proxy.dll"
  [ -f "$shipped" ] || { echo "run-game: no $shipped (run tools/build.sh)" >&2; exit 2; }
  "$root/build/host/bin/adapt-proxy" "$shipped" "$dir/$proxy.dll" >/dev/null
  overrides="$proxy=n,b"
fi

source "$root/tools/wine-env.sh"
[ -z "$overrides" ] || export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$overrides"
tarvex_start_wine
cd "$dir"
exec wine "./$game_name" "$@"
