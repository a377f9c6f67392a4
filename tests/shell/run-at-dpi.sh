#!/usr/bin/env bash
# Runs a test program in a Wine prefix of its own whose system dpi is set first, so that the
# shared prefix of the other tests keeps 96 dpi.
#   run-at-dpi.sh DPI PREFIX PROGRAM [ARGS]
set -euo pipefail
dpi="$1" prefix="$2"
shift 2
export TARVEX_WINEPREFIX="$prefix"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
tarvex_start_wine
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
export TARVEX_EXPECTED_DPI="$dpi"
status=0
wine "$@" || status=$?
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
exit "$status"
