#!/usr/bin/env bash
# Runs every test: set-up, build, then the machine-side tests, the Windows tests of
# both bitnesses under Wine, and the browser tests of the web page.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/setup.sh || exit 1
bash tools/build.sh || exit 1

source tools/wine-env.sh
tarvex_start_wine
# One wine server for the whole run saves its start-up in every test.
wineserver -p >/dev/null 2>&1 || true
# The first Wine program of a server starts Wine's services, which then live as long as the
# server and keep that program's output pipe open: a test that started them would never end
# for CTest. Started here, they hold nothing of the tests.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

jobs="${TARVEX_TEST_JOBS:-$(nproc)}"
failed=()
skipped=()
# Where the set-up provided the newer lavapipe, a Direct3D 12 test has no reason to skip.
lavapipe="$(bash tools/mesa-backports.sh --icd)"
ctest_out="$(mktemp)"
trap 'rm -f "$ctest_out"; tarvex_stop_display' EXIT
run_ctest() {
  local tree="$1"
  [ -f "$tree/CTestTestfile.cmake" ] || return 0
  echo "=== tests in $tree"
  if ! ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 900 | tee "$ctest_out"; then
    failed+=("$tree")
  fi
  # A skip counts as one only with the reason the test printed ("SKIPPED: ..."), which goes into
  # the summary line; without one, or a Direct3D 12 skip beside the newer lavapipe, it fails.
  local name reason
  while read -r name; do
    reason="$(awk -v t="$name" '$2 == "Testing:" { current = $3 }
      current == t && /^SKIPPED: / { sub(/^SKIPPED: /, ""); print; exit }' "$tree/Testing/Temporary/LastTest.log")"
    if [ -z "$reason" ]; then
      echo "FAIL: $tree $name was skipped without printing why"
      failed+=("$tree:$name")
    elif [ -n "$lavapipe" ] && [[ "${name,,}" == *d3d12* ]]; then
      echo "FAIL: $tree $name was skipped although the set-up provided the newer lavapipe: $reason"
      failed+=("$tree:$name")
    else
      skipped+=("$tree $name: $reason")
    fi
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$ctest_out")
}
run_ctest build/host
run_ctest build/x64
run_ctest build/Win32

if [ -f tests/ui/run.sh ]; then
  echo "=== browser tests of the web page"
  bash tests/ui/run.sh || failed+=("tests/ui")
fi

wineserver -k >/dev/null 2>&1 || true
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
if [ "${#skipped[@]}" -gt 0 ]; then
  summary="$(printf '%s; ' "${skipped[@]}")"
  echo "ALL TESTS PASSED (${#skipped[@]} skipped: ${summary%; })"
else
  echo "ALL TESTS PASSED"
fi
