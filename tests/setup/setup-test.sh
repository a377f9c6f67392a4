#!/usr/bin/env bash
# Runs the setup tests (setup_test.cpp) in a Wine prefix of their own with the stand-in WebView2
# runtime, against dist/tarvex-setup.exe and a later build of the same folder made here with its
# own setup (make_program_copy.py, tools/make-setup.sh).
#   setup-test.sh SETUP_TEST.exe PROGRAM_FOLDER WORK FILE_HOLDER.exe GAME.exe STANDIN.dll ICON.ico
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
test_program="$1" program="$2" work="$3" holder="$4" game="$5" standin="$6" icon="$7"
[ -f "$program/tarvex-setup.exe" ] || { echo "FAIL: no $program/tarvex-setup.exe (tools/build.sh makes it)"; exit 1; }

mkdir -p "$work"
python3 "$here/make_program_copy.py" "$program" "$work/next" --build +1 >/dev/null || exit 1
bash "$root/tools/make-setup.sh" "$work/next" "$work/next/tarvex-setup.exe" "$icon" || exit 1

source "$here/setup-prefix.sh"
tarvex_enter_setup_prefix "$work/wineprefix" "$standin" || exit 1

status=0
wine "$test_program" "$(winepath -w "$program")" "$(winepath -w "$program/tarvex-setup.exe")" \
  "$(winepath -w "$work/next")" "$(winepath -w "$work/next/tarvex-setup.exe")" \
  "$(winepath -w "$holder")" "$(winepath -w "$game")" || status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$status"
