# Sourced by the scripts that run Windows programs under Wine.
# Sets up one Wine prefix for the test bench and a virtual X display when none exists.
tarvex_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${TARVEX_WINEPREFIX:-$tarvex_root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
# No Mono or Gecko downloads: there is no internet, and nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml="

# True when the display in DISPLAY answers and holds a 2560x1440 client window plus its frame:
# the window tests size real windows, and Wine clamps a window to a smaller screen.
tarvex_display_fits() {
  local size
  # awk reads to the end: leaving early would end xdpyinfo by SIGPIPE (its output passes the pipe's
  # buffer), which a caller's pipefail takes for a display that does not answer.
  size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !size {size = $2} END {print size}')" || return 1
  [ -n "$size" ] || return 1
  [ "${size%x*}" -ge 2800 ] && [ "${size#*x}" -ge 1800 ]
}

tarvex_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    tarvex_display_fits && return 0
    echo "wine-env: display $DISPLAY is smaller than 2800x1800; the tests start a display of their own" >&2
  fi
  # One display per checkout, so that two checkouts' tests never see each other's windows;
  # a number taken by a display too small (someone else's) moves on to the next.
  local n="${TARVEX_DISPLAY_NUMBER:-$((90 + $(printf '%s' "$tarvex_root" | cksum | cut -d' ' -f1) % 100))}"
  local tries
  for tries in $(seq 1 20); do
    export DISPLAY=":$n"
    if ! xdpyinfo >/dev/null 2>&1; then
      Xvfb "$DISPLAY" -screen 0 2800x1800x24 -nolisten tcp >/dev/null 2>&1 &
      TARVEX_XVFB_PID=$!
      for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
      tarvex_display_fits && return 0
      tarvex_stop_display
    fi
    tarvex_display_fits && return 0
    n=$((n + 1))
  done
  echo "wine-env: no display of 2800x1800 could be started" >&2
  return 1
}

# Ends the Xvfb that tarvex_start_display started in this shell, and nothing else.
tarvex_stop_display() {
  [ -n "${TARVEX_XVFB_PID:-}" ] || return 0
  kill "$TARVEX_XVFB_PID" 2>/dev/null || true
  wait "$TARVEX_XVFB_PID" 2>/dev/null || true
  TARVEX_XVFB_PID=""
}

tarvex_start_wine() {
  tarvex_start_display
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  if [ ! -f "$WINEPREFIX/.tarvex-configured-4" ]; then
    # Xvfb runs no window manager; unmanaged windows spare the 2 s wait at every DestroyWindow.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    # A crashing test program ends at once: Wine's crash debugger prints its backtrace and
    # shows no dialog, which nobody here could dismiss.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.tarvex-configured-4"
  fi
}
