#!/usr/bin/env bash
# run-game.sh names what is wrong on its command line (every option without its value, an unknown
# option, a file that is no Windows program), answers --help, and warns when the game's bitness is
# not the --arch asked for (the proxy would not load).   run_game_test.sh WORKDIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$1"
rm -rf "$work"; mkdir -p "$work/proxies"
source "$root/tests/bench/cases.sh"

# Stand-ins: a PE header with the machine field of each bitness, and a proxy with one forwarder.
fake_exe() { # FILE MACHINE-BYTES
  { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\0\0\0'; printf 'PE\0\0'; printf "$2"; head -c 200 /dev/zero; } > "$1"
}
fake_exe "$work/game32.exe" '\x4c\x01'
fake_exe "$work/game64.exe" '\x64\x86'
python3 "$root/tests/bench/fake_pe.py" "$work/proxies/dxgi.dll" \
  --export 'CreateDXGIFactory=\\.\GLOBALROOT\SystemRoot\System32\dxgi.CreateDXGIFactory' || exit 1
printf 'echo not a game\n' > "$work/script.exe"
export TARVEX_PROXY_DIR="$work/proxies"

# want exit (or "any") | text on stdout or stderr (or "!text": must be absent) | arguments
declare -a cases=(
  "0|usage: run-game.sh [--proxy|--help"
  "0|usage: run-game.sh [--proxy|-h"
  "2|--proxy needs a value|--proxy"
  "2|--arch needs a value|--proxy dxgi --arch"
  "2|--dir needs a value|--dir"
  "2|unknown option '--bogus' (options come before GAME.exe)|--bogus $work/game64.exe"
  "2|no GAME.exe given|"
  "2|no GAME.exe given|--proxy dxgi"
  "2|$work/script.exe is not a Windows program (no PE header)|$work/script.exe"
  "2|unknown proxy 'nosuch' (dxgi, d3d9, vulkan-1 or none)|--proxy nosuch $work/game64.exe"
  "2|unknown --arch 'arm64' (x64 or Win32)|--arch arm64 $work/game64.exe"
  "2|no game at $work/missing.exe|$work/missing.exe"
  "any|game32.exe is built for Win32 but --arch is x64|--proxy dxgi --arch x64 --dir $work/run32 $work/game32.exe"
  "any|game64.exe is built for x64 but --arch is Win32|--proxy dxgi --arch Win32 --dir $work/run64w $work/game64.exe"
  "any|!warning|--proxy dxgi --arch x64 --dir $work/run64 $work/game64.exe"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text args <<< "$c"
  # shellcheck disable=SC2086
  bash "$root/tools/run-game.sh" $args > "$work/err.txt" 2>&1 < /dev/null
  expect_answer "'$args'" "$want" "$?" "$text" "$work/err.txt"
done
[ $status = 0 ] && echo "run-game.sh: all cases passed"
exit $status
