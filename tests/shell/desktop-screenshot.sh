#!/usr/bin/env bash
# Shows the program in a Wine virtual desktop with its taskbar, opens the popup by the clock and
# saves a picture of the whole desktop.
#   desktop-screenshot.sh TARVEX.EXE ANSWER_BOXES.EXE OUT.png
set -euo pipefail
program="$1" answerer="$2" out="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
tarvex_start_wine
desktop="tarvex-shot-$$"
# The message boxes (no WebView2 runtime here) are answered inside the same desktop.
wine explorer "/desktop=$desktop,1280x800" "$answerer" Tarvex 14 &
answer=$!
sleep 1
wine explorer "/desktop=$desktop,1280x800" "$program" ${TARVEX_SHOT_ARGUMENTS:-} &
sleep 8
window="$(xwininfo -root -tree | awk -v d="$desktop" 'index($0, d) { print $1; exit }')"
[ -n "$window" ] || { echo "FAIL: no virtual desktop window"; exit 1; }
import -window "$window" "$out"
echo "desktop-screenshot: $out"
wine "$program" --quit || true
wait "$answer" || true
