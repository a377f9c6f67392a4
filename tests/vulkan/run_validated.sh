#!/usr/bin/env bash
# Runs a Windows test program under the Khronos validation layer and fails when the host's loader
# did not insert the layer: without it (a missing layer package of the program's bitness) every
# check of the layer's messages would pass unseen.
#   run_validated.sh SETTINGS_FILE PROGRAM ARGS...
# The loader's own log, needed to see the insertion, is left out of what the test prints.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
settings="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LAYER_SETTINGS_PATH="$settings" VK_LOADER_DEBUG=layer \
  "$root/tools/wine-exec.sh" "$@" >"$out" 2>&1
code=$?
grep -v -E '^([A-Z]+ \| )?LAYER: |^ +LAYER: ' "$out"
inserted="$(grep -c 'Insert instance layer "VK_LAYER_KHRONOS_validation"' "$out")"
if [ "$inserted" = 0 ]; then
  echo "FAIL: the validation layer was not inserted into any instance"
  exit 1
fi
echo "the validation layer was inserted into $inserted instances"
exit "$code"
