#!/usr/bin/env bash
# Shows the program in a Wine virtual desktop with its taskbar, opens the popup by the clock and
# saves a picture of the whole desktop. Runs in a Wine prefix of its own, whose server it ends
# afterwards: a virtual desktop left behind would shrink the screen of every later program of
# that prefix to the desktop's size.
#   desktop-screenshot.sh TARVEX.EXE ANSWER_BOXES.EXE OUT.png [PREFIX]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1" answerer="$2" out="$3"
export TARVEX_WINEPREFIX="${4:-$here/../../build/wineprefix-screenshot}"
source "$here/../../tools/wine-env.sh"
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
# Only a run inside the same desktop finds the program's window; one outside it would leave the
# program, and with it the desktop and this script, running for ever.
wine explorer "/desktop=$desktop,1280x800" "$program" --quit || true
wait "$answer" || true
wineserver -k || true
