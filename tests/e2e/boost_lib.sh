# shellcheck shell=bash disable=SC2154 # arch and work are the caller's
# Sourced by the end-to-end boost tests: a sample game run under Wine with a proxy beside it, and
# the checks on its report and status block that every one of them makes.
#   source boost_lib.sh PROXY PROXY_DLL GAME_EXE
# PROXY (dxgi or d3d9) is the proxy put beside the game, and the name its status block and events
# carry. Uses the caller's $arch and $work; sets root and failures.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
boost_proxy="$1" boost_dll="$2" boost_game="$3"
failures=0
fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}
value() { sed -n "s/^$2=//p" "$1" 2>/dev/null | head -n 1; }

# run NAME ARGS...: the sample with the proxy beside it (none with PROXY=none), in WORK/NAME.
run() {
  local name="$1"
  shift
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  TARVEX_PROXY_DIR="$(dirname "$boost_dll")" "$root/tools/run-game.sh" --proxy "${PROXY:-$boost_proxy}" --arch "$arch" \
    --dir "$dir/game" "$boost_game" --report "$dir/report.txt" --status-out "$dir/status.txt" "$@" \
    >"$dir/log.txt" 2>&1
  local code=$?
  # Wine's kill of the 32-bit Direct3D 11 sample at exit, and only that, counts by its report (see
  # samples_e2e.sh); printed each time.
  if [ "$code" = 137 ] && [ "$arch" = Win32 ] && [ "$(basename "$boost_game")" = sample-d3d11.exe ] &&
    [ "$(value "$dir/report.txt" exitCode)" = 0 ]; then
    echo "note ($arch): $name was killed by Wine (137) while exiting after a successful run; counted by its report"
    code=0
  fi
  [ "$code" = 0 ] || fail "$name exited with $code: $(value "$dir/report.txt" failure) (log: $dir/log.txt)"
  echo "--- $name: $(value "$dir/report.txt" fps) fps, buffers $(value "$dir/report.txt" firstBuffer) -> $(value "$dir/report.txt" lastBuffer)"
  grep "^$boost_proxy " "$dir/status.txt" | sed 's/^/    /'
  return "$code"
}

# A key of the game's report (NAME KEY VALUE).
expect_value() {
  local got
  got="$(value "$work/$1/report.txt" "$2")"
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', expected '$3'"
}

# Wine 8's vkd3d reads no texture in a shader on Debian 12's lavapipe; the filter needs the newer
# lavapipe that tools/setup.sh unpacks (tools/mesa-backports.sh). Exits when there is none.
use_d3d12_lavapipe() {
  local icd
  icd="$("$root/tools/mesa-backports.sh" --icd)"
  if [ -z "$icd" ]; then
    echo "FAIL ($arch): no newer lavapipe for Direct3D 12 (run tools/mesa-backports.sh)"
    exit 1
  fi
  export VK_ICD_FILENAMES="$icd"
}

# The payload words of each event with this code, one line per event.
words() { sed -n "s/^$boost_proxy $2 [0-9:.]* *//p" "$work/$1/status.txt"; }
count() { grep -c "^$boost_proxy $2 " "$work/$1/status.txt"; }
expect_words() { # NAME CODE "WORDS": the events with this code have exactly these words, one line each
  local got
  got="$(words "$1" "$2")"
  [ "$got" = "$3" ] || fail "$1: event $2 with '$got', expected '$3'"
}
expect_mode() {
  grep -q "^block $boost_proxy magic 0x32535654 size 7184 mode $2 " "$work/$1/status.txt" || fail "$1: mode is not $2"
}

# boost_finish LABEL: the summary line, and the script's exit status.
boost_finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$1 boost ($arch): $failures failed checks"
    exit 1
  fi
  echo "$1 boost ($arch): all checks passed"
}
