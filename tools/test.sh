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
# Wine's background services start with the first program and keep its standard streams: started
# by a test, they would hold that test's output pipe open and ctest would wait for it to its timeout.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

jobs="${TARVEX_TEST_JOBS:-$(nproc)}"
failed=()
run_ctest() {
  local tree="$1"
  [ -f "$tree/CTestTestfile.cmake" ] || return 0
  echo "=== tests in $tree"
  if ! ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 900; then failed+=("$tree"); fi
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
echo "ALL TESTS PASSED"
