#!/usr/bin/env bash
# wine-exec.sh counts a test program by its result only when it reported every test passed and
# then died in Wine's own teardown; every other exit, and every other crash, passes unchanged.
#   wine_exec_test.sh WORKDIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$1"
rm -rf "$work"; mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/system.reg" "$work/prefix/.tarvex-configured-4"
status=0
fail() { echo "FAIL: $*"; status=1; }

# A stand-in wine: its first argument names what the "program" prints and how it ends.
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
case "$1" in
  passed-then-heap) echo "[  PASSED  ] 2 tests."; echo "double free or corruption (fasttop)" >&2; exit 139 ;;
  passed-then-consolidate) echo "[  PASSED  ] 1 test."; echo "malloc_consolidate(): invalid chunk size" >&2; exit 134 ;;
  failed-then-heap) echo "[  PASSED  ] 1 test."; echo "[  FAILED  ] 1 test, listed below:"; echo "double free or corruption (out)" >&2; exit 139 ;;
  heap-before-result) echo "[ RUN      ] Case.One"; echo "double free or corruption (fasttop)" >&2; exit 134 ;;
  passed-then-segfault) echo "[  PASSED  ] 3 tests."; echo "wine: Unhandled page fault" >&2; exit 139 ;;
  passed) echo "[  PASSED  ] 1 test."; echo "a warning" >&2; exit 0 ;;
  failed) echo "[  FAILED  ] 1 test."; exit 1 ;;
esac
STANDIN
# The display counts as present, so that no X server is started for a stand-in.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdpyinfo"
chmod +x "$work/bin/wine" "$work/bin/xdpyinfo"

# program | exit wine-exec.sh must give | whether the workaround is printed
declare -a cases=(
  "passed-then-heap|0|yes"
  "passed-then-consolidate|0|yes"
  "failed-then-heap|139|no"
  "heap-before-result|134|no"
  "passed-then-segfault|139|no"
  "passed|0|no"
  "failed|1|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program want printed <<<"$c"
  out="$(PATH="$work/bin:$PATH" TARVEX_WINEPREFIX="$work/prefix" DISPLAY=:0 \
    bash "$root/tools/wine-exec.sh" "$program" 2>"$work/$program.err")"
  code=$?
  [ "$code" = "$want" ] || fail "$program: exit $code, expected $want"
  if grep -q "Wine workaround" <<<"$out"; then got=yes; else got=no; fi
  [ "$got" = "$printed" ] || fail "$program: workaround printed: $got, expected $printed"
  # The program's own output and errors still reach the caller.
  grep -q '^\[' <<<"$out" || fail "$program: its output was lost"
done
[ "$status" = 0 ] && echo "wine_exec_test: all ${#cases[@]} cases passed"
exit "$status"
