#!/usr/bin/env bash
# Runs the folder race test (folder_race_main.cpp) in the test prefix. Wine 8 cannot make a
# junction (FSCTL_SET_REPARSE_POINT answers ERROR_NOT_SUPPORTED), so the link to the Windows
# folder is a symbolic link made here, which Wine lists as a reparse point; the swapping itself
# is done by a Windows process, whose renames Wine refuses while the folder is held open.
#   folder-race.sh RACE_TEST.exe BUILT_BIN FOREIGN_DLL FILE_HOLDER INSTALLED_TARVEX
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
test_program="$1"; shift
source "$here/../../tools/wine-env.sh"
tarvex_start_wine
drive_c="$WINEPREFIX/drive_c"
root="$(mktemp -d "$drive_c/users/Public/tarvex-race.XXXXXX")"
# rm -rf removes the link itself and never follows it.
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/install/other" "$root/uninstall"
ln -s "$drive_c/windows" "$root/install/other/game"
echo "Wine workaround: the link to the Windows folder is a symbolic link made by this script (Wine 8 makes no junctions)"
args=()
for file in "$@"; do args+=("$(winepath -w "$file")"); done
wine "$test_program" "${args[@]}" "$(winepath -w "$root")"
